#pragma once
// What every method of the server object does alike: checks its arguments
// against their specification, refuses bad ones, words a database failure
// for the user (its details go to the log) and tells the time of the store.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lib/sql/session.h"
#include "lib/wire/rpc.h"

namespace server {

// An argument as a method takes it: its name for the messages, its kind,
// and whether it is passed by reference.
struct Spec {
  const char* name;
  wire::Variant::Kind kind;
  bool by_reference;
};

// Throws MethodError (BadArguments) with the message.
[[noreturn]] void BadArguments(const std::string& message);
// Checks the count, kinds and passing of a method's arguments.
void Check(const std::string& method, const std::vector<wire::Argument>& args,
           const std::vector<Spec>& specs);

// A database's own message may quote the statement that failed: it goes to
// the log, and the user reads a short text.
std::string DatabaseFailure(const std::string& method, const std::function<void(const std::string&)>& log,
                            const sql::DatabaseError& e);

// Seconds since the epoch: the store's clock.
std::int64_t Now();

}  // namespace server
