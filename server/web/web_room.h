#pragma once
// The browsers' door of an office's server, under /web: the login page (the
// users file, a session cookie that is HttpOnly and SameSite=Strict, and
// Secure behind TLS), the screen's page and its files, the stream of what
// the session's screen shows (server-sent events, one per browser), the
// events the browser sends (each with the session's CSRF token), the files
// the screen wrote for the user, and logout. Each session's screen runs in a
// host process of its own (screen_hosts.h), whose calls to the server
// present the session's host token and so name the browser's user and
// address.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/auth/users.h"
#include "server/http/delayed_answers.h"
#include "server/http/http_front.h"
#include "server/web/browser_sessions.h"
#include "server/web/month_runs.h"
#include "server/web/screen_hosts.h"
#include "server/web/web_config.h"

namespace server::web {

// An action for the audit: who, from where, what, and a detail.
using AuditRecord = std::function<void(const std::string& user, const std::string& address,
                                       const std::string& action, const std::string& detail)>;

// One entry of the audit, as the audit page shows it.
struct AuditRow {
  std::string when, user, address, action, detail;
};
// The audit's entries from a day on ("AAAA-MM-DD", or empty for all), oldest
// first; throws with the reason in Portuguese when they cannot be read.
using AuditReader = std::function<std::vector<AuditRow>(const std::string& since)>;

// Who a host's call is made for.
struct HostCaller {
  std::string user;
  auth::Role role = auth::Role::Consulta;
  std::string address;    // the browser's
  std::string directory;  // the user's folder, ending in '/'
};

// Codes and what goes beside them (a company's name, a registration's state).
using Choices = std::vector<std::pair<std::string, std::string>>;

// What the room asks of the server around it.
struct RoomServices {
  AuditRecord audit;
  AuditReader read_audit;
  // Runs an import for a browser's user and answers it as POST /v1/import
  // does (the request's query and spooled body are that endpoint's).
  std::function<void(const http::Request&, const http::Respond&, const HostCaller&)> import;
  // The companies (for an empty company) or a company's registrations.
  std::function<Choices(const std::string& company)> establishments;
  // The documents in the tables an export would refuse for their party,
  // and corrections of them kept, answered as POST /v1/correcoes/pendentes
  // and POST /v1/correcoes (the request's query and body are theirs).
  std::function<void(const http::Request&, const http::Respond&)> pending_corrections;
  std::function<void(const http::Request&, const http::Respond&, const HostCaller&)> correct;
};

class WebRoom {
 public:
  // `gate` checks the passwords; it must outlive the room.
  WebRoom(WebConfig config, auth::Gate& gate, RoomServices services);
  // Ends every session and its host.
  ~WebRoom();
  WebRoom(const WebRoom&) = delete;
  WebRoom& operator=(const WebRoom&) = delete;

  // Where the hosts reach the server and its database, once it listens.
  void SetServer(const std::string& address, int port, const std::string& database);

  // Whether the path is the room's ("/web" and below).
  static bool Serves(const std::string& path);
  // Whether the request's body goes to a file as it arrives (a file sent to
  // be checked or imported, of any size).
  static bool Spools(const http::Request& request);
  // Answers a request of the room's; `address` is the browser's.
  void Handle(const http::Request& request, const std::string& path, const std::string& address,
              const http::Respond& respond);
  // The caller a host's token names, or nullopt.
  std::optional<HostCaller> CallerOfHost(const std::string& token) const;
  // The sessions open now.
  std::size_t Sessions() const;

  std::function<void(const std::string&)> log;

 private:
  using Session = std::shared_ptr<BrowserSession>;
  Session SessionOf(const http::Request& request) const;
  bool SecureRequest(const http::Request& request) const;
  void ServeLogin(const http::Request& request, const std::string& address, const http::Respond& respond);
  void ServeScreen(const Session& session, const http::Respond& respond);
  void ServeEvents(const Session& session, const http::Respond& respond);
  void ServeEvent(const http::Request& request, const Session& session, const http::Respond& respond);
  void ServeLogout(const http::Request& request, const Session& session, const http::Respond& respond);
  void ServeFile(const Session& session, const std::string& name, const http::Respond& respond);
  void ServeFileList(const Session& session, const http::Respond& respond) const;
  void ServeAsset(const std::string& name, const http::Respond& respond) const;
  // The audit (role administracao), filtered by user, action and period, as
  // a page or as CSV.
  void ServeAudit(const http::Request& request, const Session& session, bool csv,
                  const http::Respond& respond) const;
  // The users page (role administracao): the users and their roles, and the
  // forms that add a user, change a role, reset a password, remove a user.
  void ServeUsers(const Session& session, const std::string& message, int status,
                  const http::Respond& respond) const;
  void ChangeUsers(const http::Request& request, const Session& session, const http::Respond& respond);
  // The answer to a user whose role does not open a page, saying so.
  http::Response RoleRefused(const std::string& message) const;
  // The import page and its answers (import_page.cpp), for any path under
  // /web/importar (roles importacao and administracao).
  void ServeImport(const http::Request& request, const std::string& path, const Session& session,
                   const http::Respond& respond);
  // The month page and its answers (month_page.cpp), for any path under
  // /web/mes (role administracao).
  void ServeCorrections(const http::Request& request, const std::string& path, const Session& session,
                        const http::Respond& respond);
  void ServeMonth(const http::Request& request, const std::string& path, const Session& session,
                  const http::Respond& respond);
  // The check page and its answers (check_page.cpp), for any path under
  // /web/verificar and /web/verificacao.
  void ServeCheck(const http::Request& request, const std::string& path, const Session& session,
                  const http::Respond& respond);
  void StartCheck(const http::Request& request, const Session& session, const http::Respond& respond);
  http::Response LoginPage(int status, const std::string& message) const;
  // Ends a session: its stream, its host; `why` goes to the audit.
  void End(const Session& session, const std::string& why);
  std::string FolderOf(const std::string& user) const;
  std::string Asset(const std::string& name) const;
  void Reap();

  WebConfig config_;
  auth::Gate& gate_;
  RoomServices services_;
  BrowserSessions sessions_;
  std::unique_ptr<ScreenHosts> hosts_;
  MonthRuns months_;
  mutable std::mutex server_mutex_;
  http::DelayedAnswers delayed_;
  std::atomic<int> checks_running_ = 0;
  std::mutex reaper_mutex_;
  std::condition_variable reaper_wake_;
  bool stopping_ = false;
  std::thread reaper_;
};

}  // namespace server::web
