/*
 * Carries out the calls of the remote object. Call picks a method by name. Each lookup method
 * checks its arguments with Check and the helpers above it, then runs one ordered SELECT through
 * Lookup, which turns a database failure into a reply the client recognises. GetRegistro is handed
 * to GetRegistroCall, which uses the private helpers here: FillAlive stores a build's lines while
 * a second thread reports it alive, AwaitLines polls the store and takes over builds that fell
 * silent, Rebuild and Forget finish them, and MakeNextAhead starts the next page early.
 * CancelRegistro checks ownership and then abandons the request through Abandon.
 */
#include "server/rpc/methods.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "lib/text/utf8.h"
#include "lib/wire/registro_call.h"
#include "server/builder/file_builder.h"
#include "server/rpc/call_checks.h"
#include "server/rpc/file_request_check.h"
#include "server/rpc/get_registro.h"
#include "server/rpc/page_lines.h"
#include "server/store/audit_log.h"
#include "server/store/request_store.h"

namespace server {
namespace {

using Kind = wire::Variant::Kind;

// A code argument: at most `width` characters, digits and blanks only.
std::string Code(const std::string& method, const wire::Argument& arg, const char* name, std::size_t width) {
  // The width is measured with utf8::Length rather than size(). For example, with width 2 the text
  // "0 " passes and "123" is refused.
  const std::string& text = arg.value.AsString();
  if (::text::utf8::Length(text) > width)
    BadArguments(method + ": " + name + " takes at most " + std::to_string(width) + " characters");
  // Each byte is tested, so any byte of a multi-byte character fails. Empty text passes both
  // checks and is returned as it is.
  for (char c : text) {
    if (!(c >= '0' && c <= '9') && c != ' ')
      BadArguments(method + ": " + name + " holds '" + text + "', not digits");
  }
  return text;
}

// A registration number: at most 16 characters, printable.
std::string Registration(const std::string& method, const wire::Argument& arg, const char* name) {
  const std::string& text = arg.value.AsString();
  if (::text::utf8::Length(text) > 16) BadArguments(method + ": " + name + " takes at most 16 characters");
  // As unsigned char, bytes at or above 0x80 are not below 0x20, so UTF-8 text passes. Only bytes
  // 0x00–0x1F are refused.
  for (unsigned char c : text) {
    if (c < 0x20) BadArguments(method + ": " + name + " holds a control character");
  }
  return text;
}

// Only "T" (true) or "" (false) is accepted. Any other text, such as "t" or "S", is refused.
bool AllFlag(const std::string& method, const wire::Argument& arg) {
  const std::string& text = arg.value.AsString();
  if (text != "T" && !text.empty())
    BadArguments(method + ": the list flag is \"T\" or empty, not '" + text + "'");
  return text == "T";
}

// The caller's field list must follow the SELECT's column order. A null column becomes an empty
// Cell. The packed member is left null, so the rows travel unpacked.
wire::DataPacket Packet(std::vector<wire::FieldDef> fields, sql::Session& session, const std::string& text,
                        const std::vector<sql::Param>& params) {
  wire::DataPacket packet{std::move(fields), {}, nullptr};
  session.QueryEach(text, params, [&](const sql::Row& row) {
    std::vector<wire::Cell> cells;
    for (const auto& value : row) cells.push_back(value ? wire::Cell(*value) : wire::Cell());
    packet.rows.push_back(std::move(cells));
  });
  return packet;
}

wire::FieldDef S(const char* name, int size) { return {name, wire::FieldType::String, size}; }

// A lookup reports a failure of its own as a reply the client's check
// recognises, so that the screen shows it where the lookup was made.
template <typename F>
wire::CallReply Lookup(const std::string& method, const std::function<void(const std::string&)>& log,
                       SessionPool& sessions, F&& query) {
  // The session is acquired inside the try, so a failure to acquire it also becomes the {"ERRO",
  // message} array rather than a thrown error. Exceptions of other types pass through unchanged.
  try {
    auto session = sessions.Acquire();
    return wire::CallReply{query(*session), {}};
  } catch (const sql::DatabaseError& e) {
    return wire::CallReply{wire::VariantArray{"ERRO", DatabaseFailure(method, log, e)}, {}};
  }
}

}  // namespace

// Built once, on first use. The names are the ones Call dispatches on.
const std::vector<std::string>& Mag04200::MethodNames() {
  static const std::vector<std::string> names = {"GetEmpresa",  "GetImpostonfe", "GetInscST",
                                                 "GetLivroMag", "GetRegistro",   "CancelRegistro"};
  return names;
}

// A GetRegistro with the wrong argument count, or with a non-string first-page argument, counts as
// short rather than as an error.
bool Mag04200::IsLongCall(const wire::CallRequest& call) {
  if (call.method != wire::kGetRegistro || call.arguments.size() != wire::kRegistroArgumentCount)
    return false;
  const wire::Variant& first_page = call.arguments[wire::kFirstPageArg].value;
  return first_page.kind() == Kind::String && first_page.AsString() == "S";
}

// The key is returned only when the reply decodes and says more lines remain; otherwise the result
// is "".
std::string Mag04200::PendingKey(const wire::CallRequest& call, const wire::CallReply& reply) {
  if (call.method != wire::kGetRegistro || reply.result.kind() != Kind::Array) return {};
  const auto decoded = wire::DecodeRegistroReply(reply.result.AsArray());
  return decoded && decoded->more ? decoded->key : std::string();
}

// The page made ahead is dropped before the store is consulted, so it is discarded even when the
// key is unknown or expired and false is returned.
bool Mag04200::Abandon(const std::string& key) {
  ahead_.Drop(key);
  auto session = sessions_.Acquire();
  RequestStore store(*session);
  const auto request = store.Find(key, Now());
  if (!request) return false;
  store.Finish(*request);
  return true;
}

// Database errors are logged only when log is set, and are otherwise swallowed so the audited call
// still succeeds.
void Mag04200::Audit(const CallerInfo& who, const std::string& action, const std::string& detail) {
  try {
    auto session = sessions_.Acquire();
    RecordAudit(*session, {{}, who.user, who.address, action, detail});
  } catch (const sql::DatabaseError& e) {
    if (log) log("audit: the record of " + action + " could not be written: " + e.detail());
  }
}

std::string Mag04200::StoreFullStatus(std::int64_t stored, std::int64_t limit) {
  return "Servidor de aplicação sem espaço para novos arquivos: " + std::to_string(stored) +
         " linhas de exportações não concluídas estão guardadas (limite " + std::to_string(limit) +
         "). Tente novamente quando elas terminarem.";
}

// Names are compared in turn. An unknown name throws UnknownMethod naming kServerName.
wire::CallReply Mag04200::Call(const std::string& method, const std::vector<wire::Argument>& args,
                               const CallerInfo& who, const EarlyReply& early) {
  if (method == "GetEmpresa") return GetEmpresa(args);
  if (method == "GetImpostonfe") return GetImpostonfe(args);
  if (method == "GetInscST") return GetInscST(args);
  if (method == "GetLivroMag") return GetLivroMag(args);
  if (method == "GetRegistro") return GetRegistro(args, who, early);
  if (method == "CancelRegistro") return CancelRegistro(args, who);
  throw MethodError(wire::ErrorKind::UnknownMethod,
                    std::string(kServerName) + " has no method '" + method + "'");
}

wire::CallReply Mag04200::GetEmpresa(const std::vector<wire::Argument>& args) {
  Check("GetEmpresa", args, {{"company", Kind::String, false}});
  const std::string& code = args[0].value.AsString();
  // "T" lists every company and skips the digit check, which would refuse it. Otherwise the code
  // is checked for width 2. The SQL then matches all rows when ALL='T', or else only CDEMPRESA =
  // code; for example "01" binds ALL='N' and COD='01'.
  const bool all = code == "T";
  if (!all) Code("GetEmpresa", args[0], "the company", 2);
  return Lookup("GetEmpresa", log, sessions_, [&](sql::Session& s) {
    return Packet({S("CDEMPRESA", 2), S("NMEMPRESA", 40), S("CDSITUCRT", 1)}, s,
                  "SELECT CDEMPRESA, NMEMPRESA, CDSITUCRT FROM EMPRESA WHERE :ALL = 'T' OR CDEMPRESA = :COD"
                  " ORDER BY CDEMPRESA",
                  {{"ALL", all ? "T" : "N"}, {"COD", code}});
  });
}

wire::CallReply Mag04200::GetImpostonfe(const std::vector<wire::Argument>& args) {
  Check("GetImpostonfe", args, {{"tax", Kind::String, false}, {"list flag", Kind::String, false}});
  // Unlike GetEmpresa, the code is checked even when listing all. When ALL='T', COD is bound but
  // the WHERE ignores it.
  const std::string code = Code("GetImpostonfe", args[0], "the tax", 2);
  const bool all = AllFlag("GetImpostonfe", args[1]);
  return Lookup("GetImpostonfe", log, sessions_, [&](sql::Session& s) {
    return Packet({S("CDIMPOSTONFE", 2), S("SGIMPOSTONFE", 10), S("IDORGARRECADNFE", 1)}, s,
                  "SELECT CDIMPOSTONFE, SGIMPOSTONFE, IDORGARRECADNFE FROM IMPOSTONFE"
                  " WHERE :ALL = 'T' OR CDIMPOSTONFE = :COD ORDER BY CDIMPOSTONFE",
                  {{"ALL", all ? "T" : "N"}, {"COD", code}});
  });
}

wire::CallReply Mag04200::GetInscST(const std::vector<wire::Argument>& args) {
  Check("GetInscST", args,
        {{"company", Kind::String, false},
         {"registration", Kind::String, false},
         {"substitute registration", Kind::String, false}});
  // The company and registration must match exactly. An empty substitute binds ST='', which
  // matches every CDINSCESTAST.
  const std::string company = Code("GetInscST", args[0], "the company", 2);
  const std::string registration = Registration("GetInscST", args[1], "the registration");
  const std::string substitute = Registration("GetInscST", args[2], "the substitute registration");
  return Lookup("GetInscST", log, sessions_, [&](sql::Session& s) {
    return Packet({S("CDEMPRESA", 2), S("CDINSCESTA", 16), S("CDINSCESTAST", 16), S("SGESTADO", 2)}, s,
                  "SELECT CDEMPRESA, CDINSCESTA, CDINSCESTAST, SGESTADO FROM INSCRSUBST"
                  " WHERE CDEMPRESA = :EMP AND CDINSCESTA = :IE AND (:ST = '' OR CDINSCESTAST = :ST)"
                  " ORDER BY CDINSCESTAST",
                  {{"EMP", company}, {"IE", registration}, {"ST", substitute}});
  });
}

wire::CallReply Mag04200::GetLivroMag(const std::vector<wire::Argument>& args) {
  Check("GetLivroMag", args, {{"book", Kind::String, false}, {"list flag", Kind::String, false}});
  const std::string code = Code("GetLivroMag", args[0], "the book", 10);
  const bool all = AllFlag("GetLivroMag", args[1]);
  return Lookup("GetLivroMag", log, sessions_, [&](sql::Session& s) {
    return Packet({S("CDLIVROMAG", 10), S("NMLIVROMAG", 50)}, s,
                  "SELECT CDLIVROMAG, NMLIVROMAG FROM LIVROMAG WHERE :ALL = 'T' OR CDLIVROMAG = :COD"
                  " ORDER BY CDLIVROMAG",
                  {{"ALL", all ? "T" : "N"}, {"COD", code}});
  });
}

wire::CallReply Mag04200::GetRegistro(const std::vector<wire::Argument>& args, const CallerInfo& who,
                                      const EarlyReply& early) {
  // GetRegistroCall is a friend, so it reaches the private helpers below.
  return GetRegistroCall(*this, args, who, early).Run();
}

void Mag04200::MakeNextAhead(const StoredRequest& request, std::int64_t first, std::int64_t last) {
  // The next page has the same length as first..last, with first taken as at least 1. For example,
  // 1..500 gives 501..1000, 0..500 also gives 501..1000, and 501..1000 gives 1001..1500.
  const std::int64_t next_first = last + 1;
  const std::int64_t next_last = last + (last - std::max<std::int64_t>(first, 1) + 1);
  // The request and the bounds are captured by value because the job runs later under request.key.
  // The job acquires its own session and packs the rows it reads.
  ahead_.Start(request.key, next_first, next_last, [this, request, next_first, next_last] {
    auto session = sessions_.Acquire();
    RequestStore store(*session);
    wire::DataPacket lines = PageLines(store, request, next_first, next_last);
    wire::PackRowsAhead(lines);
    return lines;
  });
}

// Each body the builder runs gets a fresh pooled session, held only for that body. The reader is
// separate.
FileBuilder Mag04200::Builder(sql::Session& reader) {
  return FileBuilder(
      reader, config_.encoding,
      [this](const std::function<void(sql::Session&)>& body) {
        auto own = sessions_.Acquire();
        body(*own);
      },
      config_.build_threads);
}

void Mag04200::FillAlive(RequestStore& store, StoredRequest& request,
                         const std::function<void(LineSink&)>& build,
                         const std::function<void(std::int64_t)>& stored) {
  // Every second, through a session of its own, the build says it is
  // alive: a server that waits for its lines takes over a build that
  // stopped saying so (its server died).
  const StoredRequest mine = request;
  // The mutex, condition variable and done flag are shared with the beat thread. mine is a copy
  // because request may be changed by Fill.
  std::mutex mutex;
  std::condition_variable stop;
  bool done = false;
  std::thread beat([&, mine] {
    try {
      auto own = sessions_.Acquire();
      RequestStore beating(*own);
      std::unique_lock lock(mutex);
      // The predicate ends the loop as soon as done is set. Otherwise, once a second, the lock is
      // released around Alive so join is not held up by a database call. A false from Alive ends
      // the beats, but the fill continues.
      while (!stop.wait_for(lock, std::chrono::seconds(1), [&] { return done; })) {
        lock.unlock();
        const bool alive = beating.Alive(mine, Now());
        lock.lock();
        if (!alive) return;
      }
    } catch (const std::exception& e) {
      if (log) log("GetRegistro: export " + std::to_string(mine.sequence) + ": " + e.what());
    }
  });
  // done is set under the lock before notify, so the wait cannot miss it. The thread is joined on
  // both the normal and the throwing path, because it refers to locals of this frame by reference.
  const auto join = [&] {
    {
      const std::lock_guard lock(mutex);
      done = true;
    }
    stop.notify_all();
    beat.join();
  };
  try {
    store.Fill(request, build, stored);
  } catch (...) {
    join();
    throw;
  }
  join();
}

StoredRequest Mag04200::AwaitLines(sql::Session& session, RequestStore& store, StoredRequest request,
                                   std::int64_t last) {
  // Another server, or this one on another thread, is still storing the
  // lines: they are looked for again until they are in, or the build
  // failed; a build whose server stopped saying it is alive is taken over
  // and made here.
  constexpr std::int64_t kDeadAfter = 10;  // seconds without a sign of life
  // progress is when the line count last changed; tried is when a takeover was last attempted.
  auto progress = std::chrono::steady_clock::now();
  auto tried = progress;
  std::int64_t seen = request.lines;
  for (;;) {
    if (!request.failure.empty()) {
      // Told once: the request goes with it.
      Forget(store, request);
      throw MethodError(wire::ErrorKind::ServerFailure, request.failure);
    }
    // The loop returns once the build is complete, or once enough lines are stored to serve up to
    // last.
    if (request.built || request.lines >= last) return request;
    const auto now = std::chrono::steady_clock::now();
    if (request.lines != seen) {
      seen = request.lines;
      progress = now;
    } else if (now - progress > std::chrono::seconds(kDeadAfter) && now - tried > std::chrono::seconds(1)) {
      tried = now;
      if (const auto call = store.TakeOver(request, Now(), Now() - kDeadAfter)) {
        Rebuild(session, store, request, *call);
        return request;
      }
    }
    // The store is polled every 5 ms. A request that disappeared is reported as an unknown or
    // expired key.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto again = store.Find(request.key, Now(), false);
    if (!again)
      BadArguments("GetRegistro: the continuation key '" + request.key + "' is unknown or has expired");
    request = *again;
  }
}

void Mag04200::Rebuild(sql::Session& session, RequestStore& store, StoredRequest& request,
                       const std::string& call) {
  const std::string where = "GetRegistro: export " + std::to_string(request.sequence);
  if (log) log(where + ": its server stopped building it; built again here");
  std::string why;
  try {
    // The original call text is decoded and checked again, so a request taken over is built from
    // the same arguments. A refusal becomes the failure.
    const wire::CallRequest asked = wire::DecodeRequest(call);
    auto checked = CheckFileRequest(session, wire::DecodeRegistro(asked.arguments));
    if (const auto* refusal = std::get_if<Refusal>(&checked)) {
      why = refusal->status;
    } else {
      auto reader = sessions_.Acquire();
      FileBuilder builder = Builder(*reader);
      FillAlive(store, request, [&](LineSink& out) { builder.Build(std::get<FileRequest>(checked), out); });
      // A successful build returns here, skipping the failure path below.
      return;
    }
  } catch (const RequestDropped&) {
    BadArguments("GetRegistro: the continuation key '" + request.key + "' is unknown or has expired");
  } catch (const sql::DatabaseError& e) {
    why = DatabaseFailure("GetRegistro", log, e);
  } catch (const std::exception& e) {
    why = e.what();
  }
  // Every failure is logged, its request is finished, and ServerFailure is thrown with the reason.
  if (log) log(where + ": built again, it failed: " + why);
  Forget(store, request);
  throw MethodError(wire::ErrorKind::ServerFailure, why);
}

void Mag04200::Forget(RequestStore& store, const StoredRequest& request) {
  // Errors from Finish are only logged, so they never replace the failure the caller is about to
  // throw.
  try {
    store.Finish(request);
  } catch (const std::exception& e) {
    if (log)
      log("GetRegistro: export " + std::to_string(request.sequence) + " could not be dropped: " + e.what());
  }
}

wire::CallReply Mag04200::CancelRegistro(const std::vector<wire::Argument>& args, const CallerInfo& who) {
  Check("CancelRegistro", args, {{"continuation key", Kind::String, false}});
  const std::string& key = args[0].value.AsString();
  try {
    // Non-administrators may cancel only their own exports. A key with no owner falls through to
    // Abandon, which then answers "N".
    if (!who.administrator) {
      auto session = sessions_.Acquire();
      const auto owner = RequestStore(*session).Owner(key);
      if (owner && *owner != who.user)
        throw MethodError(wire::ErrorKind::Forbidden,
                          "O usuário " + who.user + " não pode cancelar a exportação de outro usuário.");
    }
    const bool cancelled = Abandon(key);
    // The audit detail keeps the key up to its first '-'; for example "1234-ab" gives "exportação
    // 1234". A key without '-' is kept whole.
    if (cancelled) Audit(who, "cancelamento", "exportação " + key.substr(0, key.find('-')));
    return wire::CallReply{wire::Variant(cancelled ? "S" : "N"), {}};
  } catch (const sql::DatabaseError& e) {
    throw MethodError(wire::ErrorKind::ServerFailure, DatabaseFailure("CancelRegistro", log, e));
  }
}

}  // namespace server
