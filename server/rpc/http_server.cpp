#include "server/rpc/http_server.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "server/auth/users.h"
#include "server/http/delayed_answers.h"
#include "server/http/http_front.h"
#include "server/http/long_call_lane.h"
#include "server/rpc/corrections_endpoint.h"
#include "server/rpc/error_response.h"
#include "server/rpc/establishment_lists.h"
#include "server/rpc/import_endpoint.h"
#include "server/rpc/request_target.h"
#include "server/store/audit_log.h"
#include "server/web/web_room.h"

namespace server {
namespace {

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The answers the front gives by itself, in the protocol's error body.
http::Response FrontError(int status, const std::string& message) {
  switch (status) {
    case 408: return ErrorResponse(wire::ErrorKind::Timeout, message);
    case 413:
    case 431: return ErrorResponse(wire::ErrorKind::TooLarge, message, status);
    case 503: return ErrorResponse(wire::ErrorKind::Unavailable, message);
    case 500: return ErrorResponse(wire::ErrorKind::ServerFailure, message);
    case 507: return ErrorResponse(wire::ErrorKind::ServerFailure, message, 507);
    default: return ErrorResponse(wire::ErrorKind::BadRequest, message, 400);
  }
}

// The client's address: the connection's, or, from a proxy on this machine
// (the office's nginx), the one it says it forwards for. A proxy elsewhere
// is not believed: anyone could say anything there.
std::string ClientAddress(const http::Request& request) {
  const bool local = request.peer == "127.0.0.1" || request.peer == "::1";
  const std::string* forwarded = request.Header("x-forwarded-for");
  if (!local || !forwarded || forwarded->empty()) return request.peer;
  const auto comma = forwarded->find_last_of(',');
  std::string last = forwarded->substr(comma == std::string::npos ? 0 : comma + 1);
  last.erase(0, last.find_first_not_of(' '));
  last.erase(last.find_last_not_of(' ') + 1);
  return last.empty() || last.size() > 64 ? request.peer : last;
}

}  // namespace

struct HttpServer::Impl {
  const ServerConfig& config;
  Mag04200& methods;
  std::unique_ptr<http::Front> front;
  std::unique_ptr<LongCallLane> lane;
  // With a users file: who may call, and the refusals held back a while.
  std::unique_ptr<auth::Gate> gate;
  // With the browsers' workplace turned on: its room (after the gate, which
  // it uses, and gone before it).
  std::unique_ptr<web::WebRoom> web;
  http::DelayedAnswers delayed;
  Impl(const ServerConfig& c, Mag04200& m) : config(c), methods(m) {}
};

HttpServer::HttpServer(const ServerConfig& config, Mag04200& methods)
    : impl_(std::make_unique<Impl>(config, methods)) {
  if (!config.users_file.empty())
    impl_->gate = std::make_unique<auth::Gate>(auth::ReadUsers(config.users_file));
  if (config.web.enabled) {
    if (!impl_->gate) throw std::runtime_error("the browsers' workplace needs a users file");
    const auto record = [&methods](const std::string& user, const std::string& address,
                                   const std::string& action, const std::string& detail) {
      methods.Audit({user, address, false, {}}, action, detail);
    };
    const auto read = [&methods](const std::string& since) {
      std::vector<web::AuditRow> rows;
      auto session = methods.Sessions().Acquire();
      for (AuditEntry& e : ReadAudit(*session, since))
        rows.push_back({std::move(e.when), std::move(e.user), std::move(e.address), std::move(e.action),
                        std::move(e.detail)});
      return rows;
    };
    // A browser's import runs as the desktop's does, beside the workers.
    const auto import = [this](const http::Request& request, const http::Respond& respond,
                               const web::HostCaller& caller) {
      const CallerInfo who{caller.user, caller.address, caller.role == auth::Role::Administracao,
                           caller.directory};
      impl_->lane->Run([this, request, respond, who] {
        ServeImport(impl_->methods.Sessions(), request, respond, who, log);
      });
    };
    const auto establishments = [&methods](const std::string& company) {
      return company.empty() ? CompanyChoices(methods.Sessions())
                             : RegistrationChoices(methods.Sessions(), company);
    };
    const auto pending = [this](const http::Request& request, const http::Respond& respond) {
      ServePendingCorrections(impl_->methods.Sessions(), request, respond, log);
    };
    const auto correct = [this](const http::Request& request, const http::Respond& respond,
                                const web::HostCaller& caller) {
      ServeStoredCorrections(
          impl_->methods.Sessions(), request, respond,
          {caller.user, caller.address, caller.role == auth::Role::Administracao, caller.directory}, log);
    };
    web::WebConfig web = config.web;
    web.users_file = config.users_file;
    impl_->web = std::make_unique<web::WebRoom>(
        std::move(web), *impl_->gate,
        web::RoomServices{record, read, import, establishments, pending, correct});
    impl_->web->log = [this](const std::string& line) {
      if (log) log(line);
    };
  }
  http::FrontOptions options;
  options.listen = config.listen;
  options.port = config.port;
  options.threads = config.threads;
  options.limits.max_body = config.max_body;
  options.limits.max_spooled_body = config.max_import_body;
  // The documents brought in go to disk as they arrive, whatever their size.
  // So do the files a browser sends to be checked.
  options.spool_body = [](const http::Request& request) {
    return IsImportRequest(request) || web::WebRoom::Spools(request);
  };
  options.request_timeout = std::chrono::seconds(config.request_timeout);
  options.idle_timeout = std::chrono::seconds(config.idle_timeout);
  options.max_connections = config.max_connections;
  options.max_connections_per_address = config.max_connections_per_address;
  impl_->front = std::make_unique<http::Front>(
      options, [this](http::Request request, http::Respond respond) { Handle(std::move(request), respond); },
      FrontError);
  // Building a whole file can take long: it runs beside the workers, which
  // keep answering the lookups and the pages of other exports meanwhile.
  impl_->lane = std::make_unique<LongCallLane>(config.max_builds);
}

HttpServer::~HttpServer() { Stop(); }

int HttpServer::Bind() {
  const int port = impl_->front->Bind();
  if (impl_->web) impl_->web->SetServer(impl_->config.listen, port, impl_->config.database);
  return port;
}

void HttpServer::Serve() { impl_->front->Serve(); }

void HttpServer::Stop() { impl_->front->Stop(); }

// The endpoints behind the handshake: each takes POST from a caller who
// passed the authentication step; `importing` asks for a role above
// consulta.
struct HttpServer::Route {
  const char* path;
  void (HttpServer::*serve)(http::Request request, const http::Respond& respond, const CallerInfo& who);
  bool importing;
};

const HttpServer::Route HttpServer::kRoutes[] = {
    {"/v1/import", &HttpServer::ServeImportCall, true},
    {"/v1/call", &HttpServer::ServeCall, false},
    {"/v1/correcoes/pendentes", &HttpServer::ServePendingCall, true},
    {"/v1/correcoes", &HttpServer::ServeCorrectionsCall, true},
};

void HttpServer::Handle(http::Request request, const http::Respond& respond) {
  const auto decoded = TargetPath(request.target);
  if (!decoded) {
    return respond(ErrorResponse(wire::ErrorKind::BadRequest, "the request path holds a broken %-escape"));
  }
  const std::string& path = *decoded;
  if (impl_->web && web::WebRoom::Serves(path))
    return impl_->web->Handle(request, path, ClientAddress(request), respond);
  static const std::string kServers = "/v1/servers/";
  if (path.rfind(kServers, 0) == 0 && path.size() > kServers.size() &&
      path.find('/', kServers.size()) == std::string::npos) {
    return ServeHandshake(request.method, path.substr(kServers.size()), path, respond);
  }
  const Route* route = nullptr;
  for (const Route& r : kRoutes) {
    if (path == r.path) route = &r;
  }
  // Every call but the handshake names its user, when the server has users;
  // a path the server does not have is told only to a caller it knows.
  const auto who = Authenticate(request, route && route->importing, respond);
  if (!who) return;
  if (!route)
    return respond(ErrorResponse(wire::ErrorKind::NotFound, "no endpoint " + request.method + " " + path));
  if (request.method != "POST") {
    return respond(
        ErrorResponse(wire::ErrorKind::MethodNotAllowed, path + " takes POST, not " + request.method));
  }
  (this->*route->serve)(std::move(request), respond, *who);
}

void HttpServer::ServeHandshake(const std::string& method, const std::string& name, const std::string& path,
                                const http::Respond& respond) {
  if (method != "GET")
    return respond(ErrorResponse(wire::ErrorKind::MethodNotAllowed, path + " takes GET, not " + method));
  if (name != kServerName)
    return respond(ErrorResponse(wire::ErrorKind::UnknownServer, "no server object '" + name + "'"));
  http::Response r;
  // A file's build keeps a core busy: a client that makes several at once
  // is told how many the server's cores would take beside what it builds.
  const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  const int free = std::max(0, std::min(impl_->lane->Free(), cores - impl_->lane->Busy()));
  r.body = wire::EncodeServerInfo(kServerName, Mag04200::MethodNames(), free);
  respond(std::move(r));
}

std::optional<CallerInfo> HttpServer::Authenticate(const http::Request& request, bool importing,
                                                   const http::Respond& respond) {
  const std::string address = ClientAddress(request);
  if (!impl_->gate) return CallerInfo{{}, address, true, {}};
  const std::string* header = request.Header("authorization");
  // The screen of a browser's session, in its host process on this machine,
  // names the session by its token: the call is the browser's user's, from
  // the browser's address, and the file goes to the user's folder.
  static const std::string kBearer = "Bearer ";
  if (header && header->rfind(kBearer, 0) == 0) {
    const bool local = request.peer == "127.0.0.1" || request.peer == "::1";
    const auto caller =
        impl_->web && local ? impl_->web->CallerOfHost(header->substr(kBearer.size())) : std::nullopt;
    if (!caller) {
      respond(ErrorResponse(wire::ErrorKind::Unauthenticated, "a sessão foi encerrada"));
      return std::nullopt;
    }
    if (importing && caller->role == auth::Role::Consulta) {
      respond(ErrorResponse(wire::ErrorKind::Forbidden,
                            "O usuário " + caller->user + " (papel consulta) não pode importar documentos."));
      return std::nullopt;
    }
    return CallerInfo{caller->user, caller->address, caller->role == auth::Role::Administracao,
                      caller->directory};
  }
  const auto credentials = header ? auth::BasicCredentials(*header) : std::nullopt;
  std::chrono::milliseconds wait{0};
  const auto caller =
      credentials ? impl_->gate->Check(credentials->first, credentials->second, address, wait) : std::nullopt;
  if (!caller) {
    if (credentials) {
      if (log) log("failed login of '" + credentials->first + "' from " + address);
      impl_->methods.Audit({credentials->first, address, false, {}}, "login-falho",
                           "usuário ou senha inválidos");
    }
    http::Response r = ErrorResponse(wire::ErrorKind::Unauthenticated, "Usuário ou senha inválidos.");
    r.headers = {{"WWW-Authenticate", "Basic realm=\"mag-server\", charset=\"UTF-8\""}};
    impl_->delayed.Answer(respond, std::move(r), wait);
    return std::nullopt;
  }
  if (importing && caller->role == auth::Role::Consulta) {
    respond(ErrorResponse(wire::ErrorKind::Forbidden,
                          "O usuário " + caller->user +
                              " (papel consulta) não pode importar documentos: peça o papel importacao."));
    return std::nullopt;
  }
  return CallerInfo{caller->user, address, caller->role == auth::Role::Administracao, {}};
}

void HttpServer::ServeImportCall(http::Request request, const http::Respond& respond, const CallerInfo& who) {
  // An import runs as long as its documents take, beside the workers.
  impl_->lane->Run([this, request = std::move(request), respond, who] {
    ServeImport(impl_->methods.Sessions(), request, respond, who, log);
  });
}

void HttpServer::ServePendingCall(http::Request request, const http::Respond& respond, const CallerInfo&) {
  ServePendingCorrections(impl_->methods.Sessions(), request, respond, log);
}

void HttpServer::ServeCorrectionsCall(http::Request request, const http::Respond& respond,
                                      const CallerInfo& who) {
  ServeStoredCorrections(impl_->methods.Sessions(), request, respond, who, log);
}

void HttpServer::ServeCall(http::Request request, const http::Respond& respond, const CallerInfo& who) {
  wire::CallRequest call;
  try {
    call = wire::DecodeRequest(request.body);
  } catch (const wire::ProtocolError& e) {
    return respond(ErrorResponse(wire::ErrorKind::BadRequest, e.what()));
  }
  const bool long_call = Mag04200::IsLongCall(call);
  // A client that asks for it gets the rows of its packets packed.
  wire::RowEncoding rows = wire::RowEncoding::Plain;
  for (const auto& [name, value] : request.headers) {
    if (EqualsIgnoringCase(name, wire::kRowEncodingHeader) && value == wire::kPackedRows)
      rows = wire::RowEncoding::Packed;
  }
  auto run = [this, call = std::move(call), respond, rows, who, long_call] {
    RunCall(call, rows, who, long_call, respond);
  };
  if (long_call) return impl_->lane->Run(std::move(run));
  run();
}

void HttpServer::RunCall(const wire::CallRequest& call, wire::RowEncoding rows, const CallerInfo& who,
                         bool long_call, const http::Respond& respond) {
  const auto started = std::chrono::steady_clock::now();
  const auto elapsed = [&] {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - started)
                              .count()) +
           " ms";
  };
  const auto encode = [&](const wire::CallReply& reply) {
    http::Response r;
    r.body = wire::EncodeReply(reply, rows);
    // Lines stored for a client that is gone would wait for the expiry
    // (and a file still being built would be built for nobody).
    if (const std::string key = Mag04200::PendingKey(call, reply); !key.empty()) {
      r.undelivered = [this, key] {
        try {
          impl_->methods.Abandon(key);
        } catch (const std::exception& e) {
          if (log) log("dropping the lines of an undelivered page failed: " + std::string(e.what()));
        }
      };
    }
    return r;
  };
  // A first page may go while the rest of its file is built; the call
  // goes on on this thread, and what it ends with is only logged.
  bool answered = false;
  Mag04200::EarlyReply early;
  if (long_call) {
    early = [&](const wire::CallReply& reply) {
      http::Response r = encode(reply);
      if (log) log(call.method + " " + std::to_string(r.status) + " " + elapsed() + " (the build goes on)");
      answered = true;
      respond(std::move(r));
    };
  }
  http::Response r;
  try {
    if (call.server != kServerName) {
      r = ErrorResponse(wire::ErrorKind::UnknownServer, "no server object '" + call.server + "'");
    } else {
      r = encode(impl_->methods.Call(call.method, call.arguments, who, early));
    }
  } catch (const MethodError& e) {
    r = ErrorResponse(e.kind(), e.what());
  } catch (const std::exception& e) {
    r = ErrorResponse(wire::ErrorKind::ServerFailure, e.what());
  }
  if (answered) {
    if (log) log(call.method + ": its file was built in " + elapsed());
    return;
  }
  if (log) log(call.method + " " + std::to_string(r.status) + " " + elapsed());
  respond(std::move(r));
}

}  // namespace server
