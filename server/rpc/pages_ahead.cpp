/*
 * Keeps the pages being made ahead in one list under one mutex, each page with its own maker
 * thread that stores its result and wakes made_. Start puts a page in, and Take and Drop take
 * pages out. Every path that removes a page first splices it into a local list under the lock,
 * then joins its maker only after the lock is released, because the maker needs that same lock to
 * finish.
 */
#include "server/rpc/pages_ahead.h"

namespace server {

PagesAhead::~PagesAhead() {
  std::list<Page> gone;
  {
    const std::lock_guard lock(mutex_);
    gone.swap(pages_);
  }
  Join(gone);
}

void PagesAhead::Join(std::list<Page>& gone) {
  for (Page& page : gone)
    if (page.maker.joinable()) page.maker.join();
}

void PagesAhead::Start(const std::string& key, std::int64_t first, std::int64_t last,
                       std::function<wire::DataPacket()> make) {
  std::list<Page> gone;
  {
    const std::lock_guard lock(mutex_);
    TakeOut(key, gone);
    while (!pages_.empty() && pages_.size() >= kept_) gone.splice(gone.end(), pages_, pages_.begin());
    Page& page = pages_.emplace_back();
    page.key = key;
    page.first = first;
    page.last = last;
    // The page's node stays where it is until it is taken out, and it is
    // taken out only under the lock, after which its maker is joined.
    page.maker = std::thread([this, &page, make = std::move(make)] {
      std::optional<wire::DataPacket> lines;
      try {
        lines = make();
      } catch (...) {
        // Made again when asked for, where its failure is answered.
      }
      {
        const std::lock_guard made(mutex_);
        page.lines = std::move(lines);
        // done is set even when make threw, so a Take waiting on this page never waits forever;
        // lines then stays nullopt.
        page.done = true;
      }
      made_.notify_all();
    });
  }
  Join(gone);
}

std::optional<wire::DataPacket> PagesAhead::Take(const std::string& key, std::int64_t first,
                                                 std::int64_t last) {
  std::list<Page> taken;
  {
    std::unique_lock lock(mutex_);
    auto it = pages_.begin();
    while (it != pages_.end() && it->key != key) ++it;
    if (it == pages_.end()) return std::nullopt;
    taken.splice(taken.end(), pages_, it);
    // Only the exact range is waited for; a page of another range is still taken out, joined once
    // its maker ends, and answered with nullopt.
    if (taken.front().first == first && taken.front().last == last)
      made_.wait(lock, [&] { return taken.front().done; });
  }
  Join(taken);
  Page& page = taken.front();
  if (page.first != first || page.last != last) return std::nullopt;
  return std::move(page.lines);
}

void PagesAhead::Drop(const std::string& key) {
  std::list<Page> gone;
  {
    const std::lock_guard lock(mutex_);
    TakeOut(key, gone);
  }
  Join(gone);
}

void PagesAhead::TakeOut(const std::string& key, std::list<Page>& gone) {
  for (auto it = pages_.begin(); it != pages_.end();) {
    // next is read before the splice, because afterwards it would be a node of gone.
    const auto next = std::next(it);
    if (it->key == key) gone.splice(gone.end(), pages_, it);
    it = next;
  }
}

}  // namespace server
