#include "server/builder/cited_products.h"

namespace server {

void CitedProducts::Add(const std::string& code) {
  // Only the build of 54 adds, before it completes: no one reads the codes
  // until then.
  if (code == last_ && !codes_.empty()) return;
  last_ = code;
  codes_.insert(code);
}

void CitedProducts::Complete() {
  {
    const std::lock_guard lock(mutex_);
    if (state_ == State::Gathering) state_ = State::Complete;
  }
  ended_.notify_all();
}

void CitedProducts::Abandon() {
  {
    const std::lock_guard lock(mutex_);
    if (state_ == State::Gathering) state_ = State::Abandoned;
  }
  ended_.notify_all();
}

std::optional<std::set<std::string>> CitedProducts::Await() {
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [&] { return state_ != State::Gathering; });
  if (state_ == State::Abandoned) return std::nullopt;
  return codes_;
}

}  // namespace server
