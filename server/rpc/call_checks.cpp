/*
 * Holds the helpers shared by the server object's methods: argument checks that throw MethodError
 * with BadArguments, the user's wording of a database failure, and the store's clock in whole
 * seconds.
 */
#include "server/rpc/call_checks.h"

#include <chrono>

#include "server/rpc/methods.h"

namespace server {

void BadArguments(const std::string& message) { throw MethodError(wire::ErrorKind::BadArguments, message); }

void Check(const std::string& method, const std::vector<wire::Argument>& args,
           const std::vector<Spec>& specs) {
  // The count is checked first so that the loop can index args by the specs' positions. For
  // example, 3 specs and 2 args give "M takes 3 arguments, not 2".
  if (args.size() != specs.size()) {
    BadArguments(method + " takes " + std::to_string(specs.size()) + " arguments, not " +
                 std::to_string(args.size()));
  }
  for (std::size_t i = 0; i < specs.size(); ++i) {
    // Messages count positions from 1, so the first spec reads as "argument 1 (name) of M".
    const std::string which = "argument " + std::to_string(i + 1) + " (" + specs[i].name + ") of " + method;
    if (args[i].value.kind() != specs[i].kind) {
      BadArguments(which + " must be a " + wire::KindName(specs[i].kind) + ", not a " +
                   wire::KindName(args[i].value.kind()));
    }
    if (args[i].by_reference != specs[i].by_reference) {
      BadArguments(which + (specs[i].by_reference ? " is passed by reference" : " is passed by value"));
    }
  }
}

std::string DatabaseFailure(const std::string& method, const std::function<void(const std::string&)>& log,
                            const sql::DatabaseError& e) {
  // The database's detail, which may quote the statement, goes only to the log, and only when a
  // log is set.
  if (log) log(method + ": database error: " + e.detail());
  return "Erro no banco de dados do servidor de aplicação (os detalhes estão no registro do servidor).";
}

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace server
