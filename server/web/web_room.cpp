/*
 * Answers every request under /web for the browsers: Handle checks the origin of POSTs, serves the
 * login and static assets without a session, and sends everything else, once the session is found
 * by its cookie, to one Serve method per path. Each session's screen runs in a host process
 * started from hosts_. Its lines reach the browser through one event stream per session, and its
 * input arrives as one POSTed line at a time. A session's host, stream, last_event and last_sent
 * are changed under the session's own mutex, and hosts_ under server_mutex_. A reaper thread,
 * started in the constructor and joined in the destructor, ends idle sessions and those whose host
 * died, and keeps quiet streams open.
 */
#include "server/web/web_room.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "lib/text/csv.h"
#include "lib/text/json_string.h"
#include "lib/wire/file_name.h"
#include "server/web/web_forms.h"
#include "server/web/web_pages.h"

namespace server::web {
namespace {

namespace fs = std::filesystem;

// Name of the session cookie; the Path=/web given in ServeLogin keeps it off the server's other
// paths.
constexpr const char* kCookie = "mag_sessao";
// ServeEvent refuses any event body longer than this, 65536 bytes.
constexpr std::size_t kMaxEvent = 64 * 1024;

// Picks the type by the extension alone. An unlisted extension, or none, goes out as a byte
// stream, and ServeAsset's nosniff header keeps the browser to that type.
std::string ContentType(const std::string& name) {
  const std::string ext = fs::path(name).extension().string();
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  return "application/octet-stream";
}

// The folder beside the running program.
fs::path ProgramFolder() {
  std::error_code error;
  // /proc/self/exe is Linux's link to the running program; when it can't be read, the working
  // folder is used instead.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::current_path() : self.parent_path();
}

// Throws runtime_error when the file can't be opened; inside Handle that becomes a logged 500
// page.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A day as the audit's filters take it: "AAAA-MM-DD", or empty.
bool IsDay(const std::string& text) {
  // An empty day means no bound on that side, so it passes.
  if (text.empty()) return true;
  // Only the shape is checked, so zero-padded days compare in day order as plain strings, which
  // ServeAudit's filter relies on.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

}  // namespace

// Paths left empty in the config are filled from the program's folder, or from the working folder
// for the users' files. months_ is built from config_, which is declared first and so already
// moved in. reaper_ is declared last, so every member Reap touches exists before its thread
// starts.
WebRoom::WebRoom(WebConfig config, auth::Gate& gate, RoomServices services)
    : config_(std::move(config)),
      gate_(gate),
      services_(std::move(services)),
      months_(config_.batch_binary.empty() ? (ProgramFolder() / "mag-export").string()
                                           : config_.batch_binary),
      reaper_([this] { Reap(); }) {
  if (config_.host_binary.empty()) config_.host_binary = (ProgramFolder() / "mag-web-host").string();
  if (config_.assets.empty())
    config_.assets = (ProgramFolder() / ".." / "share" / "mag04200" / "web").string();
  if (config_.files.empty()) config_.files = (fs::current_path() / "arquivos-web").string();
}

WebRoom::~WebRoom() {
  {
    std::lock_guard<std::mutex> lock(reaper_mutex_);
    stopping_ = true;
  }
  reaper_wake_.notify_all();
  reaper_.join();
  // With the reaper joined, each open session is closed and ended, which drops its host and writes
  // a logout to the audit.
  for (const auto& session : sessions_.All()) End(sessions_.Close(session->cookie), "o servidor parou");
}

void WebRoom::SetServer(const std::string& address, int port, const std::string& database) {
  // A server that listens on every address is reached on the loopback.
  const std::string host = address == "0.0.0.0" || address == "::" || address.empty() ? "127.0.0.1" : address;
  // The hosts get the server's address, port and database as --set options, and their count is
  // bounded per user and in all.
  ScreenHostOptions options{config_.host_binary,
                            {"--set", "server.host=" + host, "--set", "server.port=" + std::to_string(port),
                             "--set", "database.url=" + database},
                            config_.sessions_per_user,
                            config_.sessions};
  months_.SetServer(host, port, database);
  std::lock_guard<std::mutex> lock(server_mutex_);
  // hosts_ is replaced under server_mutex_, the lock ServeScreen holds while starting a host, so a
  // start uses either the old or the new one.
  hosts_ = std::make_unique<ScreenHosts>(std::move(options));
}

// Matches "/web" and anything that begins with "/web/", but not "/webx".
bool WebRoom::Serves(const std::string& path) { return path == "/web" || path.rfind("/web/", 0) == 0; }

std::size_t WebRoom::Sessions() const { return sessions_.All().size(); }

std::string WebRoom::FolderOf(const std::string& user) const {
  // Always ends in '/'. For example, files "arquivos-web" and user "u1" give "arquivos-web/u1/"
  // under the files path.
  return (fs::path(config_.files) / user).string() + "/";
}

std::string WebRoom::Asset(const std::string& name) const { return Slurp(fs::path(config_.assets) / name); }

// A missing cookie header, or one without the session cookie, yields nullptr, which Handle treats
// as logged out.
WebRoom::Session WebRoom::SessionOf(const http::Request& request) const {
  const std::string* header = request.Header("cookie");
  if (!header) return nullptr;
  const auto cookie = CookieValue(*header, kCookie);
  return cookie ? sessions_.ByCookie(*cookie) : nullptr;
}

// Behind the office's TLS proxy (on this machine), the cookie is sent over
// TLS only.
bool WebRoom::SecureRequest(const http::Request& request) const {
  // Both checks are needed: the peer must be the loopback and the proxy's header must say https.
  // The header alone, sent by a remote client, is not believed.
  const bool local = request.peer == "127.0.0.1" || request.peer == "::1";
  const std::string* proto = request.Header("x-forwarded-proto");
  return local && proto && *proto == "https";
}

// A token is looked up first among browser sessions, which get the user's own folder, then among
// month runs, which carry their own folder.
std::optional<HostCaller> WebRoom::CallerOfHost(const std::string& token) const {
  if (const auto session = sessions_.ByHostToken(token))
    return HostCaller{session->user, session->role, session->address, FolderOf(session->user)};
  // The office's month: its batch writes into the run's folder.
  if (const auto month = months_.RequestOf(token))
    return HostCaller{month->user, month->role, month->address, month->folder};
  return std::nullopt;
}

http::Response WebRoom::LoginPage(int status, const std::string& message) const {
  // The message is HTML-escaped before it fills the page.
  return Page(status, Filled(Asset("entrar.html"), {{"mensagem", HtmlEscaped(message)}}));
}

void WebRoom::Handle(const http::Request& request, const std::string& path, const std::string& address,
                     const http::Respond& respond) {
  // Any exception from the handlers, such as an unreadable asset or a screen opened before
  // SetServer, becomes a logged 500 page.
  try {
    // A page of another site may not make a logged-in browser act here.
    if (request.method == "POST") {
      const std::string* origin = request.Header("origin");
      const std::string* host = request.Header("host");
      if (origin && (!host || (*origin != "http://" + *host && *origin != "https://" + *host)))
        return respond(
            Page(403, "<!doctype html><title>Recusado</title><p>Pedido de outra origem recusado."));
    }
    if (path == "/web") return respond(Redirect("/web/"));
    if (path == "/web/entrar") {
      if (request.method == "POST") return ServeLogin(request, address, respond);
      return respond(LoginPage(200, ""));
    }
    // Login and static files are served before the session lookup, so a logged-out browser can
    // reach them.
    static const std::string kStatic = "/web/static/";
    if (path.rfind(kStatic, 0) == 0 && request.method == "GET")
      return ServeAsset(path.substr(kStatic.size()), respond);

    const Session session = SessionOf(request);
    if (!session) {
      // Without a session, only the screen's page redirects to the login; every other call gets a
      // JSON 401 of type ended.
      if (path == "/web/" && request.method == "GET") return respond(Redirect("/web/entrar"));
      return respond(Json(401, R"({"type":"ended","reason":"a sessão foi encerrada"})"));
    }
    static const std::string kFiles = "/web/arquivos/";
    if (path == "/web/" && request.method == "GET") return ServeScreen(session, respond);
    if (path == "/web/auditoria" && request.method == "GET")
      return ServeAudit(request, session, false, respond);
    if (path == "/web/auditoria.csv" && request.method == "GET")
      return ServeAudit(request, session, true, respond);
    if (path == "/web/usuarios" && request.method == "GET") return ServeUsers(session, "", 200, respond);
    if (path == "/web/usuarios" && request.method == "POST") return ChangeUsers(request, session, respond);
    if (path == "/web/eventos" && request.method == "GET") return ServeEvents(session, respond);
    if (path == "/web/evento" && request.method == "POST") return ServeEvent(request, session, respond);
    if (path == "/web/sair" && request.method == "POST") return ServeLogout(request, session, respond);
    if ((path == "/web/arquivos" || path == kFiles) && request.method == "GET")
      return ServeFileList(session, respond);
    if (path.rfind(kFiles, 0) == 0 && request.method == "GET")
      return ServeFile(session, path.substr(kFiles.size()), respond);
    // The prefix covers both /web/verificar and /web/verificacao.
    if (path.rfind("/web/verific", 0) == 0) return ServeCheck(request, path, session, respond);
    if (path == "/web/mes" || path.rfind("/web/mes/", 0) == 0)
      return ServeMonth(request, path, session, respond);
    if (path == "/web/importar" || path.rfind("/web/importar/", 0) == 0)
      return ServeImport(request, path, session, respond);
    if (path == "/web/correcoes" || path.rfind("/web/correcoes/", 0) == 0)
      return ServeCorrections(request, path, session, respond);
    respond(NotFound());
  } catch (const std::exception& e) {
    if (log) log("web: " + std::string(e.what()));
    respond(Page(500, "<!doctype html><title>Erro</title><p>Erro interno do servidor."));
  }
}

void WebRoom::ServeAsset(const std::string& name, const http::Respond& respond) const {
  const fs::path file = fs::path(config_.assets) / name;
  std::error_code error;
  // Only a plain name directly in the assets folder is served. HTML files are refused because
  // pages go out through Filled with their placeholders replaced. A missing file gives 404 rather
  // than Slurp's exception.
  if (!wire::IsSafeFileName(name) || name.find('/') != std::string::npos || name.ends_with(".html") ||
      !fs::is_regular_file(file, error))
    return respond(NotFound(true));
  http::Response r;
  r.content_type = ContentType(name);
  r.body = Slurp(file);
  r.headers = {{"X-Content-Type-Options", "nosniff"}, {"Cache-Control", "no-cache"}};
  respond(std::move(r));
}

void WebRoom::ServeLogin(const http::Request& request, const std::string& address,
                         const http::Respond& respond) {
  const auto fields = FormFields(request.body);
  // A missing form or field reads as empty.
  const std::string user = fields && fields->count("usuario") ? fields->at("usuario") : std::string();
  const std::string password = fields && fields->count("senha") ? fields->at("senha") : std::string();
  std::chrono::milliseconds wait{0};
  // An empty user skips Gate::Check, so wait stays zero and the 401 goes at once; otherwise Check
  // sets the delay that delayed_ applies to the failed answer.
  const auto caller = user.empty() ? std::nullopt : gate_.Check(user, password, address, wait);
  if (!caller) {
    if (!user.empty()) {
      if (log) log("failed web login of '" + user + "' from " + address);
      services_.audit(user, address, "login-falho", "navegador: usuário ou senha inválidos");
    }
    return delayed_.Answer(respond, LoginPage(401, "Usuário ou senha inválidos."), wait);
  }
  // The user's folder is named after the user: a name that is no plain
  // folder name (a users file written by hand) cannot have one.
  if (!wire::IsSafeFileName(caller->user)) {
    services_.audit(caller->user, address, "login-falho",
                    "navegador: o nome do usuário não serve de nome de pasta");
    return respond(LoginPage(403, "O nome deste usuário não serve de nome de pasta; peça outro nome."));
  }
  // A user holds a bounded number of sessions: a new login ends the oldest
  // beyond the bound (a browser whose cookie was lost cannot end its own).
  std::vector<std::pair<std::chrono::steady_clock::time_point, Session>> own;
  for (const auto& s : sessions_.All()) {
    if (s->user != caller->user) continue;
    std::lock_guard<std::mutex> lock(s->mutex);
    own.emplace_back(s->last_event, s);
  }
  // Oldest first, by last_event.
  std::sort(own.begin(), own.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Ends enough sessions to leave sessions_per_user minus one before the new one opens. With a
  // bound of 3 and 3 open it ends own[0]; with 4 open it ends own[0] and own[1].
  for (std::size_t i = 0; i + config_.sessions_per_user <= own.size(); ++i)
    End(sessions_.Close(own[i].second->cookie), "sessão mais antiga encerrada por um novo login");

  // The folder is created and limited to its owner (0700) before the session can write into it.
  fs::create_directories(FolderOf(caller->user));
  chmod(FolderOf(caller->user).c_str(), 0700);
  const Session session = sessions_.Open(*caller, address);
  services_.audit(session->user, address, "login", "navegador");
  http::Response r = Redirect("/web/");
  r.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=" + session->cookie +
                                           "; Path=/web; HttpOnly; SameSite=Strict" +
                                           (SecureRequest(request) ? "; Secure" : ""));
  // Secure is added only when SecureRequest sees TLS at the proxy; on plain http the browser would
  // not send a Secure cookie back.
  respond(std::move(r));
}

void WebRoom::ServeScreen(const Session& session, const http::Respond& respond) {
  std::shared_ptr<ScreenHost> host;
  {
    std::lock_guard<std::mutex> lock(session->mutex);
    // Loading the page counts as activity for the idle reaper.
    session->last_event = std::chrono::steady_clock::now();
    host = session->host;
  }
  // A missing or dead host is replaced by a new one, started with the session's own host token.
  if (!host || !host->Alive()) {
    std::string refusal;
    {
      std::lock_guard<std::mutex> lock(server_mutex_);
      // Before SetServer there is nothing to start from; Handle turns the throw into a 500.
      if (!hosts_) throw std::runtime_error("the room has no server yet");
      host = hosts_->Start(session->user, session->host_token, refusal);
    }
    if (!host) {
      // refusal holds the reason Start gave, shown escaped on the page.
      return respond(Page(503, Filled(Asset("cheio.html"), {{"titulo", "Não foi possível abrir a tela"},
                                                            {"mensagem", HtmlEscaped(refusal)},
                                                            {"voltar", "Tentar de novo"}})));
    }
    std::lock_guard<std::mutex> lock(session->mutex);
    session->host = host;
  }
  respond(Page(200, Filled(Asset("tela.html"), {{"menu", Menu(session->role, "tela")},
                                                {"csrf", session->csrf},
                                                {"usuario", HtmlEscaped(session->user)}})));
}

void WebRoom::ServeEvents(const Session& session, const http::Respond& respond) {
  std::shared_ptr<ScreenHost> host;
  auto stream = std::make_shared<http::Stream>();
  std::shared_ptr<http::Stream> old;
  {
    std::lock_guard<std::mutex> lock(session->mutex);
    host = session->host;
    // The swap is made under the lock, so End and Reap see the new stream from here on.
    old = std::exchange(session->stream, stream);
    session->last_sent = std::chrono::steady_clock::now();
  }
  http::Response r;
  r.content_type = "text/event-stream; charset=utf-8";
  r.headers = {{"Cache-Control", "no-store"}, {"X-Accel-Buffering", "no"}};
  r.stream = stream;
  // The response that carries the new stream goes out before anything is written to either stream.
  respond(std::move(r));
  // One stream per browser: the one it had before ends here.
  if (old) {
    old->Write("data: {\"type\":\"replaced\"}\n\n");
    old->Close();
  }
  // A session without a host gets the ended message and a closed stream at once.
  if (!host) {
    stream->Write(std::string("data: ") + kHostEnded + "\n\n");
    return stream->Close();
  }
  // The listener holds the session only weakly, so a host cannot keep it alive; lines still reach
  // the stream, which the listener holds.
  std::weak_ptr<BrowserSession> weak = session;
  host->Listen([weak, stream](const std::string& line) {
    if (const auto s = weak.lock()) {
      std::lock_guard<std::mutex> lock(s->mutex);
      s->last_sent = std::chrono::steady_clock::now();
    }
    stream->Write("data: " + line + "\n\n");
  });
  // The browser shows what the screen shows now, whatever it missed.
  host->Send(R"({"type":"refresh"})");
}

void WebRoom::ServeEvent(const http::Request& request, const Session& session, const http::Respond& respond) {
  // CarriesKey checks the session's CSRF token. Refusals are JSON because the page's script makes
  // these posts.
  if (!CarriesKey(request, session->csrf))
    return respond(Json(403, R"({"type":"refused","reason":"pedido sem a chave da sessão"})"));
  // The body must be a single line of at most kMaxEvent bytes, since each event goes to the host
  // as one line.
  if (request.body.size() > kMaxEvent || request.body.find_first_of("\r\n") != std::string::npos)
    return respond(Json(400, R"({"type":"refused","reason":"um evento é uma linha JSON de até 64 KiB"})"));
  std::shared_ptr<ScreenHost> host;
  {
    std::lock_guard<std::mutex> lock(session->mutex);
    session->last_event = std::chrono::steady_clock::now();
    host = session->host;
  }
  // No host counts as Gone, answered 410 with the ended message; Full is answered 503, and the
  // event is not taken.
  const auto sent = host ? host->Send(request.body) : ScreenHost::Sent::Gone;
  if (sent == ScreenHost::Sent::Gone) return respond(Json(410, kHostEnded));
  if (sent == ScreenHost::Sent::Full)
    return respond(
        Json(503, R"({"type":"refused","reason":"a tela ainda trabalha nos eventos anteriores"})"));
  // An accepted event gets an empty 204.
  http::Response r;
  r.status = 204;
  respond(std::move(r));
}

void WebRoom::ServeLogout(const http::Request& request, const Session& session,
                          const http::Respond& respond) {
  const auto fields = FormFields(request.body);
  const std::string* header = request.Header("x-csrf-token");
  // The token comes from the x-csrf-token header, or from a plain form's csrf field; the header
  // wins when both are present.
  const std::string token = header                            ? *header
                            : fields && fields->count("csrf") ? fields->at("csrf")
                                                              : std::string();
  if (!SameSecret(token, session->csrf))
    return respond(Json(403, R"({"type":"refused","reason":"pedido sem a chave da sessão"})"));
  End(sessions_.Close(session->cookie), "saiu");
  http::Response r = Redirect("/web/entrar");
  // Max-Age=0, with the same Path and flags, makes the browser drop the cookie.
  r.headers.emplace_back("Set-Cookie",
                         std::string(kCookie) + "=; Path=/web; HttpOnly; SameSite=Strict; Max-Age=0");
  respond(std::move(r));
}

void WebRoom::ServeFile(const Session& session, const std::string& name, const http::Respond& respond) {
  const fs::path file = fs::path(FolderOf(session->user)) / name;
  std::error_code error;
  // As with assets, only a plain name directly in the user's own folder is served, so no name
  // reaches another user's folder.
  if (!wire::IsSafeFileName(name) || name.find('/') != std::string::npos || !fs::is_regular_file(file, error))
    return respond(NotFound(true));
  auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
  if (!*in) return respond(NotFound(true));
  http::Response r;
  // Files go out as Latin-1 text and as attachments, so the browser saves them instead of showing
  // them.
  r.content_type = "text/plain; charset=iso-8859-1";
  r.headers = {{"Content-Disposition", "attachment; filename=\"" + name + "\""},
               {"X-Content-Type-Options", "nosniff"},
               {"Cache-Control", "no-store"}};
  r.stream = std::make_shared<http::Stream>();
  auto stream = r.stream;
  // The response goes out with an empty stream, and the thread below fills it.
  respond(std::move(r));
  // A month's file may be large: it goes in pieces, as the client takes them.
  std::thread([in, stream] {
    // Pieces of 1 << 16 = 65536 bytes.
    std::vector<char> chunk(1 << 16);
    while (*in) {
      in->read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      const auto got = static_cast<std::size_t>(in->gcount());
      if (got == 0 || !stream->Write(std::string_view(chunk.data(), got))) break;
    }
    stream->Close();
  }).detach();
}

void WebRoom::ServeAudit(const http::Request& request, const Session& session, bool csv,
                         const http::Respond& respond) const {
  // Both the page and the CSV are refused to any role but administracao.
  if (session->role != auth::Role::Administracao)
    return respond(RoleRefused("A auditoria é do papel administracao; o seu papel não a mostra."));
  const std::string user = QueryField(request, "usuario"), action = QueryField(request, "acao");
  const std::string since = QueryField(request, "desde"), until = QueryField(request, "ate");
  std::string problem;
  std::vector<AuditRow> rows;
  // A malformed day gives a message, no rows and status 400, but the page is still shown with the
  // filters as typed.
  if (!IsDay(since) || !IsDay(until)) {
    problem = "As datas vão como AAAA-MM-DD.";
  } else {
    try {
      // since goes to the reader. until is applied here to the first ten characters of when, the
      // day, compared as text, so rows of the until day itself are kept.
      for (AuditRow& row : services_.read_audit(since)) {
        if ((!user.empty() && row.user != user) || (!action.empty() && row.action != action) ||
            (!until.empty() && row.when.substr(0, 10) > until))
          continue;
        rows.push_back(std::move(row));
      }
    } catch (const std::exception& e) {
      // A failed read leaves whatever rows came before the throw and shows the reason.
      problem = std::string("A auditoria não pôde ser lida: ") + e.what();
    }
  }
  if (csv) {
    std::vector<std::vector<std::string>> table = {{"quando", "usuário", "endereço", "ação", "detalhe"}};
    for (const AuditRow& r : rows) table.push_back({r.when, r.user, r.address, r.action, r.detail});
    http::Response r;
    r.content_type = "text/csv; charset=utf-8";
    r.body = text::CsvText(table);
    r.headers = {{"Content-Disposition", "attachment; filename=\"auditoria.csv\""},
                 {"X-Content-Type-Options", "nosniff"},
                 {"Cache-Control", "no-store"}};
    return respond(std::move(r));
  }
  std::string body;
  for (const AuditRow& r : rows) {
    body += "<tr><td>" + HtmlEscaped(r.when) + "</td><td>" + HtmlEscaped(r.user) + "</td><td>" +
            HtmlEscaped(r.address) + "</td><td>" + HtmlEscaped(r.action) + "</td><td>" +
            HtmlEscaped(r.detail) + "</td></tr>";
  }
  // The query, '?' included, is carried into the CSV link, so the download has the page's filters.
  const std::string query = request.target.find('?') == std::string::npos
                                ? std::string()
                                : request.target.substr(request.target.find('?'));
  respond(Page(problem.empty() ? 200 : 400,
               Filled(Asset("auditoria.html"), {{"menu", Menu(session->role, "auditoria")},
                                                {"usuario", HtmlEscaped(session->user)},
                                                {"csrf", session->csrf},
                                                {"filtro-usuario", HtmlEscaped(user)},
                                                {"filtro-acao", HtmlEscaped(action)},
                                                {"filtro-desde", HtmlEscaped(since)},
                                                {"filtro-ate", HtmlEscaped(until)},
                                                {"csv", "/web/auditoria.csv" + HtmlEscaped(query)},
                                                {"mensagem", HtmlEscaped(problem)},
                                                {"contagem", std::to_string(rows.size())},
                                                {"linhas", body}})));
}

http::Response WebRoom::RoleRefused(const std::string& message) const {
  return Page(403, Filled(Asset("cheio.html"), {{"titulo", "Página de outro papel"},
                                                {"mensagem", HtmlEscaped(message)},
                                                {"voltar", "Voltar à tela"}}));
}

void WebRoom::ServeFileList(const Session& session, const http::Respond& respond) const {
  struct Entry {
    std::string name;
    std::uintmax_t size;
    std::time_t written;
  };
  std::vector<Entry> entries;
  std::error_code error;
  // A missing or unreadable folder leaves the iterator at its end with error set, so the answer is
  // an empty list "[]".
  for (const auto& item : fs::directory_iterator(FolderOf(session->user), error)) {
    const std::string name = item.path().filename().string();
    std::error_code item_error;
    struct stat status {};
    // Entries are left out when they are not regular files, have names ServeFile would refuse, or
    // can't be stat'ed.
    if (!item.is_regular_file(item_error) || !wire::IsSafeFileName(name) ||
        stat(item.path().c_str(), &status) != 0)
      continue;
    entries.push_back({name, static_cast<std::uintmax_t>(status.st_size), status.st_mtime});
  }
  // Newest modification time first; equal times are ordered by name.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.written != b.written ? a.written > b.written : a.name < b.name;
  });
  // The user's files, newest first: [{"name", "size", "written"}], the time
  // as the server's local "AAAA-MM-DD HH:MM".
  std::string body = "[";
  for (const Entry& e : entries) {
    std::tm local{};
    localtime_r(&e.written, &local);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
    // A comma goes before each entry but the first, that is, once the body holds more than "[".
    if (body.size() > 1) body += ',';
    body += "{\"name\":";
    // The name is written as an escaped JSON string by AppendJsonString.
    text::AppendJsonString(body, e.name, text::NonUtf8::ShowAsHex);
    body += ",\"size\":" + std::to_string(e.size) + ",\"written\":\"" + when + "\"}";
  }
  body += "]";
  respond(Json(200, body));
}

void WebRoom::End(const Session& session, const std::string& why) {
  // A null session does nothing, not even an audit entry.
  if (!session) return;
  std::shared_ptr<ScreenHost> host;
  std::shared_ptr<http::Stream> stream;
  {
    std::lock_guard<std::mutex> lock(session->mutex);
    // Host and stream are moved out under the lock, so Reap and the handlers see the session
    // emptied; the slower work below runs without the lock.
    host = std::move(session->host);
    stream = std::move(session->stream);
  }
  // The listener is cleared first, so no host line is written to the stream after it closes.
  if (host) host->Listen({});
  if (stream) {
    stream->Write(std::string("data: ") + kHostEnded + "\n\n");
    stream->Close();
  }
  host.reset();  // ends the process
  services_.audit(session->user, session->address, "logout", "navegador: " + why);
}

void WebRoom::Reap() {
  // idle_seconds, when positive, takes the place of idle_minutes.
  const std::chrono::seconds idle = config_.idle_seconds > 0 ? std::chrono::seconds(config_.idle_seconds)
                                                             : std::chrono::minutes(config_.idle_minutes);
  // The reaper wakes every half of the idle time, kept between 1 and 5 seconds: 10 minutes gives 5
  // s, and an idle_seconds of 1 gives 1 s.
  const auto every =
      std::clamp<std::chrono::seconds>(idle / 2, std::chrono::seconds(1), std::chrono::seconds(5));
  std::unique_lock<std::mutex> lock(reaper_mutex_);
  while (!stopping_) {
    // Wakes when the period ends or on the destructor's notify; stopping_ is read under
    // reaper_mutex_.
    reaper_wake_.wait_for(lock, every);
    if (stopping_) break;
    // The lock is released for the pass, so the destructor can set stopping_ meanwhile; the flag
    // is read again after the next wait.
    lock.unlock();
    // Sessions idle for at least idle are ended.
    for (const auto& session : sessions_.TakeIdle(idle)) End(session, "tempo de inatividade esgotado");
    const auto now = std::chrono::steady_clock::now();
    for (const auto& session : sessions_.All()) {
      std::shared_ptr<ScreenHost> host;
      std::shared_ptr<http::Stream> stream;
      bool quiet = false;
      {
        std::lock_guard<std::mutex> session_lock(session->mutex);
        host = session->host;
        stream = session->stream;
        // last_sent is reset when quiet, so a silent stream gets a keepalive about every 15
        // seconds.
        quiet = now - session->last_sent > std::chrono::seconds(15);
        if (quiet) session->last_sent = now;
      }
      // A host that died ends its session: the user logs in again.
      if (host && !host->Alive()) {
        End(sessions_.Close(session->cookie), "a tela terminou");
        continue;
      }
      // A comment now and then keeps proxies from closing a quiet stream.
      if (stream && quiet) stream->Write(": \n\n");
    }
    lock.lock();
  }
}

}  // namespace server::web
