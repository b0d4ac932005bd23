#include "server/rpc/methods.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "lib/text/utf8.h"
#include "lib/wire/registro_call.h"
#include "server/builder/file_builder.h"
#include "server/rpc/build_gate.h"
#include "server/rpc/file_request_check.h"
#include "server/rpc/page_lines.h"
#include "server/store/audit_log.h"
#include "server/store/request_store.h"

namespace server {
namespace {

using Kind = wire::Variant::Kind;

struct Spec {
  const char* name;
  Kind kind;
  bool by_reference;
};

[[noreturn]] void BadArguments(const std::string& message) {
  throw MethodError(wire::ErrorKind::BadArguments, message);
}

void Check(const std::string& method, const std::vector<wire::Argument>& args,
           const std::vector<Spec>& specs) {
  if (args.size() != specs.size()) {
    BadArguments(method + " takes " + std::to_string(specs.size()) + " arguments, not " +
                 std::to_string(args.size()));
  }
  for (std::size_t i = 0; i < specs.size(); ++i) {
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

// A code argument: at most `width` characters, digits and blanks only.
std::string Code(const std::string& method, const wire::Argument& arg, const char* name, std::size_t width) {
  const std::string& text = arg.value.AsString();
  if (::text::utf8::Length(text) > width)
    BadArguments(method + ": " + name + " takes at most " + std::to_string(width) + " characters");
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
  for (unsigned char c : text) {
    if (c < 0x20) BadArguments(method + ": " + name + " holds a control character");
  }
  return text;
}

bool AllFlag(const std::string& method, const wire::Argument& arg) {
  const std::string& text = arg.value.AsString();
  if (text != "T" && !text.empty())
    BadArguments(method + ": the list flag is \"T\" or empty, not '" + text + "'");
  return text == "T";
}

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

// A database's own message may quote the statement that failed: it goes to
// the log, and the user reads a short text.
std::string DatabaseFailure(const std::string& method, const std::function<void(const std::string&)>& log,
                            const sql::DatabaseError& e) {
  if (log) log(method + ": database error: " + e.detail());
  return "Erro no banco de dados do servidor de aplicação (os detalhes estão no registro do servidor).";
}

// A lookup reports a failure of its own as a reply the client's check
// recognises, so that the screen shows it where the lookup was made.
template <typename F>
wire::CallReply Lookup(const std::string& method, const std::function<void(const std::string&)>& log,
                       SessionPool& sessions, F&& query) {
  try {
    auto session = sessions.Acquire();
    return wire::CallReply{query(*session), {}};
  } catch (const sql::DatabaseError& e) {
    return wire::CallReply{wire::VariantArray{"ERRO", DatabaseFailure(method, log, e)}, {}};
  }
}

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

const std::vector<std::string>& Mag04200::MethodNames() {
  static const std::vector<std::string> names = {"GetEmpresa",  "GetImpostonfe", "GetInscST",
                                                 "GetLivroMag", "GetRegistro",   "CancelRegistro"};
  return names;
}

bool Mag04200::IsLongCall(const wire::CallRequest& call) {
  if (call.method != wire::kGetRegistro || call.arguments.size() != wire::kRegistroArgumentCount)
    return false;
  const wire::Variant& first_page = call.arguments[wire::kFirstPageArg].value;
  return first_page.kind() == Kind::String && first_page.AsString() == "S";
}

std::string Mag04200::PendingKey(const wire::CallRequest& call, const wire::CallReply& reply) {
  if (call.method != wire::kGetRegistro || reply.result.kind() != Kind::Array) return {};
  const auto decoded = wire::DecodeRegistroReply(reply.result.AsArray());
  return decoded && decoded->more ? decoded->key : std::string();
}

bool Mag04200::Abandon(const std::string& key) {
  ahead_.Drop(key);
  auto session = sessions_.Acquire();
  RequestStore store(*session);
  const auto request = store.Find(key, Now());
  if (!request) return false;
  store.Finish(*request);
  return true;
}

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
  std::vector<Spec> specs;
  for (const auto& spec : wire::RegistroArguments())
    specs.push_back({spec.name, spec.kind, spec.by_reference});
  Check(wire::kGetRegistro, args, specs);
  const wire::RegistroRequest call = wire::DecodeRegistro(args);
  const std::string& first_page = call.first_page;
  if (first_page != "S" && first_page != "N")
    BadArguments("GetRegistro: the first-page flag is \"S\" or \"N\"");
  const double start = call.start;
  const double end = call.end;
  if (!std::isfinite(start) || !std::isfinite(end) || start < 0 || end < start ||
      start != std::floor(start) || end != std::floor(end) ||
      end - start > static_cast<double>(config_.max_page) || end > 1e15) {
    BadArguments("GetRegistro: the page range must be whole numbers 0 <= start <= end, at most " +
                 std::to_string(config_.max_page) + " lines");
  }

  wire::CallReply reply;
  std::string key = call.key;
  const auto answer = [&](const std::string& status, wire::DataPacket lines, const std::string& more) {
    reply.result = wire::VariantArray{status, std::move(lines), config_.output_dir, more, key};
    reply.by_reference = {{wire::kMaskArg, args[wire::kMaskArg].value},
                          {wire::kStatesArg, args[wire::kStatesArg].value},
                          {wire::kKeyArg, key},
                          {wire::kPageStartArg, start},
                          {wire::kPageEndArg, end}};
    return reply;
  };

  try {
    auto session = sessions_.Acquire();
    RequestStore store(*session);
    std::optional<StoredRequest> request;
    // The lines of a page asked for, once stored; with `more` when the file
    // goes on after them.
    const auto page = [&](const StoredRequest& stored) {
      return PageLines(store, stored, static_cast<std::int64_t>(start), static_cast<std::int64_t>(end));
    };
    if (first_page == "S") {
      auto checked = CheckFileRequest(*session, call);
      if (const auto* refusal = std::get_if<Refusal>(&checked)) {
        if (log && !refusal->detail.empty()) log("GetRegistro: " + refusal->status + ": " + refusal->detail);
        return answer(refusal->status, LinePacket(), "N");
      }
      const FileRequest& file = std::get<FileRequest>(checked);
      store.Expire(Now(), config_.request_ttl);
      if (const std::int64_t stored = store.StoredLines(); stored >= config_.max_stored_lines) {
        return answer(StoreFullStatus(stored, config_.max_stored_lines), LinePacket(), "N");
      }
      // The build reads through a session of its own while the store
      // writes the blocks: the reads see one snapshot of the data and hold
      // no lock that other exports wait for.
      auto reader = sessions_.Acquire();
      FileBuilder builder = Builder(*reader);
      const std::string where =
          "GetRegistro: company " + file.company + ", registration " + file.registration;
      // The first page goes before the build ends only once the rules that
      // refuse a file for its documents have found nothing, so that a
      // refused file is still answered with the words that say why (the
      // build finds them as it always did). The build of register 50 checks
      // every document as it goes and says so when it ends; where a
      // processor is left free by the build's threads, an audit beside the
      // build may say so sooner, or, for a file without register 50, at
      // all. The audit reads every item again: on two processors with two
      // build threads it made a 1,000,000-line export a third slower.
      std::atomic<bool> documents_passed{false};
      std::atomic<bool> documents_refuse{false};
      std::future<void> audit;
      if (early && static_cast<int>(std::thread::hardware_concurrency()) > config_.build_threads) {
        audit = std::async(std::launch::async, [&] {
          try {
            auto own = sessions_.Acquire();
            if (FileBuilder(*own, config_.encoding).Problems(file).empty()) {
              documents_passed = true;
            } else {
              documents_refuse = true;
            }
          } catch (const std::exception& e) {
            if (log) log(where + ": the documents could not be audited: " + e.what());
          }
        });
      }
      request =
          store.Begin(Now(), who.user,
                      wire::EncodeRequest({kServerName, wire::kGetRegistro, wire::EncodeRegistro(call)}));
      key = request->key;
      bool answered = false;
      const auto stored = [&](std::int64_t lines) {
        if (answered || !early || lines < static_cast<std::int64_t>(end)) return;
        if (!documents_passed || documents_refuse) return;
        StoredRequest so_far = *request;
        so_far.lines = lines;
        early(answer("OK", page(so_far), "S"));
        answered = true;
        HoldAtBuildGate(config_.build_gate, [&] { return store.Dropped(*request); });
      };
      // What a failure after the first page has gone leaves for the pages
      // still to be asked, which answer it as an error.
      const auto failed_after_answer = [&](const std::string& why) {
        if (log) log(where + ": the build stopped after the first page: " + why);
        try {
          store.Fail(*request, why);
        } catch (const std::exception& e) {
          if (log) log(where + ": the failure could not be stored: " + e.what());
        }
        return wire::CallReply{};
      };
      try {
        store.Fill(
            *request,
            [&](LineSink& out) { builder.Build(file, out, [&] { documents_passed = true; }); },
            stored);
      } catch (const FileRefused& e) {
        if (log) {
          log(where + ": file refused: " + e.what());
          try {
            for (const std::string& problem : builder.Problems(file)) log(where + ": " + problem);
          } catch (const std::exception& listing) {
            log(where + ": the documents could not be listed: " + listing.what());
          }
        }
        if (answered) return failed_after_answer(e.what());
        store.Finish(*request);
        key.clear();
        return answer(e.what(), LinePacket(), "N");
      } catch (const RequestDropped&) {
        if (log) log(where + ": export " + std::to_string(request->sequence) + " dropped while it was built");
        if (answered) return {};
        throw MethodError(wire::ErrorKind::ServerFailure, "A exportação foi cancelada enquanto era gerada.");
      } catch (const sql::DatabaseError& e) {
        if (answered) return failed_after_answer(DatabaseFailure("GetRegistro", log, e));
        Forget(store, *request);
        throw;
      } catch (const FieldOverflow& e) {
        if (answered) return failed_after_answer(std::string("um valor não cabe no leiaute: ") + e.what());
        Forget(store, *request);
        throw;
      } catch (const std::exception& e) {
        if (answered) return failed_after_answer(e.what());
        Forget(store, *request);
        throw;
      }
      Audit(who, "exportacao",
            "empresa " + file.company + ", inscrição " + file.registration +
                (file.substitute.empty() ? "" : ", substituto " + file.substitute) + ", período " +
                file.first_day + " a " + file.last_day + ", arquivo " + call.file_name + ", " +
                std::to_string(request->lines) + " linhas");
      if (log) {
        for (const std::string& warning : builder.Warnings(file)) log(where + ": " + warning);
      }
      if (answered) return {};
    } else {
      request = store.Find(key, Now());
      if (!request) BadArguments("GetRegistro: the continuation key '" + key + "' is unknown or has expired");
      request = AwaitLines(*session, store, *request, static_cast<std::int64_t>(end));
    }
    std::optional<wire::DataPacket> lines;
    if (first_page == "N" && request->built) {
      lines = ahead_.Take(key, static_cast<std::int64_t>(start), static_cast<std::int64_t>(end));
      // Made ahead from the same stored lines, it holds every line asked
      // for; anything else is made again.
      const std::int64_t from = std::max<std::int64_t>(static_cast<std::int64_t>(start), 1);
      const std::int64_t to = std::min(static_cast<std::int64_t>(end), request->lines);
      const std::size_t expected = to >= from ? static_cast<std::size_t>(to - from + 1) : 0;
      if (lines && (lines->packed ? lines->packed->count : lines->rows.size()) != expected) lines.reset();
    }
    if (!lines) lines = page(*request);
    const bool more = !request->built || request->lines > static_cast<std::int64_t>(end);
    if (!more) {
      store.Finish(*request);
    } else if (request->built) {
      MakeNextAhead(*request, static_cast<std::int64_t>(start), static_cast<std::int64_t>(end));
    }
    return answer("OK", std::move(*lines), more ? "S" : "N");
  } catch (const sql::DatabaseError& e) {
    throw MethodError(wire::ErrorKind::ServerFailure, DatabaseFailure("GetRegistro", log, e));
  } catch (const FieldOverflow& e) {
    throw MethodError(wire::ErrorKind::ServerFailure,
                      std::string("um valor não cabe no leiaute: ") + e.what());
  }
}

void Mag04200::MakeNextAhead(const StoredRequest& request, std::int64_t first, std::int64_t last) {
  const std::int64_t next_first = last + 1;
  const std::int64_t next_last = last + (last - std::max<std::int64_t>(first, 1) + 1);
  ahead_.Start(request.key, next_first, next_last, [this, request, next_first, next_last] {
    auto session = sessions_.Acquire();
    RequestStore store(*session);
    wire::DataPacket lines = PageLines(store, request, next_first, next_last);
    wire::PackRowsAhead(lines);
    return lines;
  });
}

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
  std::mutex mutex;
  std::condition_variable stop;
  bool done = false;
  std::thread beat([&, mine] {
    try {
      auto own = sessions_.Acquire();
      RequestStore beating(*own);
      std::unique_lock lock(mutex);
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
  auto progress = std::chrono::steady_clock::now();
  auto tried = progress;
  std::int64_t seen = request.lines;
  for (;;) {
    if (!request.failure.empty()) {
      // Told once: the request goes with it.
      Forget(store, request);
      throw MethodError(wire::ErrorKind::ServerFailure, request.failure);
    }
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
    const wire::CallRequest asked = wire::DecodeRequest(call);
    auto checked = CheckFileRequest(session, wire::DecodeRegistro(asked.arguments));
    if (const auto* refusal = std::get_if<Refusal>(&checked)) {
      why = refusal->status;
    } else {
      auto reader = sessions_.Acquire();
      FileBuilder builder = Builder(*reader);
      FillAlive(store, request, [&](LineSink& out) { builder.Build(std::get<FileRequest>(checked), out); });
      return;
    }
  } catch (const RequestDropped&) {
    BadArguments("GetRegistro: the continuation key '" + request.key + "' is unknown or has expired");
  } catch (const sql::DatabaseError& e) {
    why = DatabaseFailure("GetRegistro", log, e);
  } catch (const std::exception& e) {
    why = e.what();
  }
  if (log) log(where + ": built again, it failed: " + why);
  Forget(store, request);
  throw MethodError(wire::ErrorKind::ServerFailure, why);
}

void Mag04200::Forget(RequestStore& store, const StoredRequest& request) {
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
    if (!who.administrator) {
      auto session = sessions_.Acquire();
      const auto owner = RequestStore(*session).Owner(key);
      if (owner && *owner != who.user)
        throw MethodError(wire::ErrorKind::Forbidden,
                          "O usuário " + who.user + " não pode cancelar a exportação de outro usuário.");
    }
    const bool cancelled = Abandon(key);
    if (cancelled) Audit(who, "cancelamento", "exportação " + key.substr(0, key.find('-')));
    return wire::CallReply{wire::Variant(cancelled ? "S" : "N"), {}};
  } catch (const sql::DatabaseError& e) {
    throw MethodError(wire::ErrorKind::ServerFailure, DatabaseFailure("CancelRegistro", log, e));
  }
}

}  // namespace server
