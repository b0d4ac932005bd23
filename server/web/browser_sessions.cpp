/*
 * Holds the logged-in browsers in one map keyed by cookie, guarded by mutex_. Each session's mutex
 * guards its own changing state. Open creates three fresh secrets per session. Lookups hand out
 * shared_ptrs, so a session that Close or TakeIdle removes stays usable by whoever still holds it
 * until the caller ends its host and stream.
 */
#include "server/web/browser_sessions.h"

#include "server/web/web_forms.h"

namespace server::web {

std::shared_ptr<BrowserSession> BrowserSessions::Open(const auth::Caller& caller,
                                                      const std::string& address) {
  auto session = std::make_shared<BrowserSession>();
  session->cookie = NewSecret();
  session->csrf = NewSecret();
  session->host_token = NewSecret();
  session->user = caller.user;
  session->role = caller.role;
  session->address = address;
  session->last_event = std::chrono::steady_clock::now();
  // The secrets are made before the map lock is taken, which keeps the locked section to the
  // single insert.
  std::lock_guard<std::mutex> lock(mutex_);
  by_cookie_[session->cookie] = session;
  return session;
}

std::shared_ptr<BrowserSession> BrowserSessions::ByCookie(const std::string& cookie) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = by_cookie_.find(cookie);
  return it == by_cookie_.end() ? nullptr : it->second;
}

std::shared_ptr<BrowserSession> BrowserSessions::ByHostToken(const std::string& token) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Host tokens are not a key of the map, so the lookup scans every session and compares with
  // SameSecret.
  for (const auto& [cookie, session] : by_cookie_)
    if (SameSecret(session->host_token, token)) return session;
  return nullptr;
}

std::shared_ptr<BrowserSession> BrowserSessions::Close(const std::string& cookie) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = by_cookie_.find(cookie);
  if (it == by_cookie_.end()) return nullptr;
  auto session = it->second;
  by_cookie_.erase(it);
  return session;
}

std::vector<std::shared_ptr<BrowserSession>> BrowserSessions::TakeIdle(
    std::chrono::steady_clock::duration idle) {
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::shared_ptr<BrowserSession>> taken;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = by_cookie_.begin(); it != by_cookie_.end();) {
    bool stale = false;
    {
      // The map lock is taken first and each session's lock inside it, so code holding a session's
      // mutex must not call into this class.
      std::lock_guard<std::mutex> session_lock(it->second->mutex);
      stale = now - it->second->last_event > idle;
    }
    if (stale) {
      taken.push_back(it->second);
      // erase returns the next iterator, so the loop keeps going after a removal.
      it = by_cookie_.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

std::vector<std::shared_ptr<BrowserSession>> BrowserSessions::All() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::shared_ptr<BrowserSession>> all;
  for (const auto& [cookie, session] : by_cookie_) all.push_back(session);
  return all;
}

}  // namespace server::web
