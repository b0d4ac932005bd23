#pragma once
// The browsers logged in: each session is named by the secret of its cookie,
// carries a second secret that its state-changing requests must repeat (the
// CSRF token), and a third that its screen's host presents to the server's
// calls. Sessions end on logout, on an idle timeout, or with their host.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/auth/users.h"
#include "server/http/http_front.h"
#include "server/web/file_check.h"
#include "server/web/screen_hosts.h"

namespace server::web {

struct BrowserSession {
  std::string cookie;      // the cookie's secret
  std::string csrf;        // repeated by every request that changes something
  std::string host_token;  // presented by the screen's host on its calls
  std::string user;
  auth::Role role = auth::Role::Consulta;
  std::string address;  // where the browser logged in from

  // Guards what follows.
  std::mutex mutex;
  std::chrono::steady_clock::time_point last_event;
  std::shared_ptr<ScreenHost> host;
  // The browser's event stream now (one per browser: a newer one replaces it).
  std::shared_ptr<http::Stream> stream;
  std::chrono::steady_clock::time_point last_sent;
  // The file checked last on the check page, kept for its findings and lines.
  std::shared_ptr<FileCheck> check;
};

class BrowserSessions {
 public:
  std::shared_ptr<BrowserSession> Open(const auth::Caller& caller, const std::string& address);
  std::shared_ptr<BrowserSession> ByCookie(const std::string& cookie) const;
  std::shared_ptr<BrowserSession> ByHostToken(const std::string& token) const;
  // Removes the session; the caller ends its host and stream.
  std::shared_ptr<BrowserSession> Close(const std::string& cookie);
  // Removes and returns the sessions with no event for `idle`.
  std::vector<std::shared_ptr<BrowserSession>> TakeIdle(std::chrono::steady_clock::duration idle);
  std::vector<std::shared_ptr<BrowserSession>> All() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<BrowserSession>> by_cookie_;
};

}  // namespace server::web
