#pragma once
// The remote object "Mag04200.rdmArqMag": its methods, with every argument
// checked before anything is read.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/wire/rpc.h"
#include "server/db/session_pool.h"
#include "server/rpc/config.h"
#include "server/rpc/pages_ahead.h"

namespace server {

class FileBuilder;
class LineSink;
class RequestStore;
struct StoredRequest;

inline constexpr const char* kServerName = "Mag04200.rdmArqMag";

// A call the server refuses or cannot carry out, with the kind of error the
// reply names.
class MethodError : public std::runtime_error {
 public:
  MethodError(wire::ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  wire::ErrorKind kind() const { return kind_; }

 private:
  wire::ErrorKind kind_;
};

// Who makes a call: the user (empty on a server without users), the
// client's address, and whether the user may act on others' exports.
struct CallerInfo {
  std::string user;
  std::string address;
  bool administrator = true;
  // Where the caller's screen writes the file, when the server knows it (a
  // browser's user: their folder on the server); empty: the server's
  // --output-dir.
  std::string directory;
};

class Mag04200 {
 public:
  Mag04200(const ServerConfig& config, SessionPool& sessions) : config_(config), sessions_(sessions) {}

  static const std::vector<std::string>& MethodNames();
  // The server's database sessions, for the endpoints beside the calls.
  SessionPool& Sessions() const { return sessions_; }
  // Gives the reply of a call before the call ends: the first page of a
  // large file goes once its lines are stored and the document audit has
  // found nothing, while the rest of the file is still being built.
  using EarlyReply = std::function<void(const wire::CallReply&)>;
  // Runs a method. Throws MethodError. With `early`, a call may give its
  // reply there and go on; what it returns or throws after is not a reply.
  wire::CallReply Call(const std::string& method, const std::vector<wire::Argument>& arguments,
                       const CallerInfo& who = {}, const EarlyReply& early = {});

  // Whether a call may take long: the first page of a file builds it whole.
  static bool IsLongCall(const wire::CallRequest& call);
  // The continuation key of a reply that leaves lines stored for the next
  // page, or "" for any other reply.
  static std::string PendingKey(const wire::CallRequest& call, const wire::CallReply& reply);
  // Drops the stored lines of a request whose client is gone; false when the
  // key names none.
  bool Abandon(const std::string& key);

  // The status word of a first page refused because the stored lines of
  // unfinished exports reached the server's limit.
  static std::string StoreFullStatus(std::int64_t stored, std::int64_t limit);

  // Records what was done, for the office's audit; a failure to record is
  // logged and does not undo the call.
  void Audit(const CallerInfo& who, const std::string& action, const std::string& detail);

  // The server's log of refused files and failures; nullptr for none.
  std::function<void(const std::string&)> log;

 private:
  // One GetRegistro call, in a file of its own (get_registro.h).
  friend class GetRegistroCall;
  wire::CallReply GetEmpresa(const std::vector<wire::Argument>& args);
  wire::CallReply GetImpostonfe(const std::vector<wire::Argument>& args);
  wire::CallReply GetInscST(const std::vector<wire::Argument>& args);
  wire::CallReply GetLivroMag(const std::vector<wire::Argument>& args);
  wire::CallReply GetRegistro(const std::vector<wire::Argument>& args, const CallerInfo& who,
                              const EarlyReply& early);
  wire::CallReply CancelRegistro(const std::vector<wire::Argument>& args, const CallerInfo& who);
  // The request once its lines up to `last` are stored (or all are).
  // Throws MethodError when its build failed or stopped.
  // A build whose server died is taken over and made here.
  StoredRequest AwaitLines(sql::Session& session, RequestStore& store, StoredRequest request,
                           std::int64_t last);
  // Makes again, from the call that asked for it, a request taken over.
  void Rebuild(sql::Session& session, RequestStore& store, StoredRequest& request, const std::string& call);
  // The builder of a file, reading through `reader` and sessions of its own.
  FileBuilder Builder(sql::Session& reader);
  // Stores the lines a build hands on while the build says it is alive.
  void FillAlive(RequestStore& store, StoredRequest& request, const std::function<void(LineSink&)>& build,
                 const std::function<void(std::int64_t)>& stored = {});
  // Drops a request whose build failed before it was answered.
  void Forget(RequestStore& store, const StoredRequest& request);
  // Starts making the page that follows first..last of a built request,
  // as long as the one asked for.
  void MakeNextAhead(const StoredRequest& request, std::int64_t first, std::int64_t last);

  const ServerConfig& config_;
  SessionPool& sessions_;
  PagesAhead ahead_;
};

}  // namespace server
