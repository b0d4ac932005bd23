#pragma once
// The next page of an export, made while the page before travels and is
// written: a client asks for its pages one after the other, and the server
// would otherwise sit idle while the client reads a page, and the client
// while the server makes the next. Only a guess: a page asked for that is
// not the one made ahead is made as usual, and a page made ahead that
// nobody asks for is dropped.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "lib/wire/data_packet.h"

namespace server {

class PagesAhead {
 public:
  // At most `kept` pages wait for their call at once; the oldest goes first.
  explicit PagesAhead(std::size_t kept = 8) : kept_(kept) {}
  // Waits for the pages still being made.
  ~PagesAhead();
  PagesAhead(const PagesAhead&) = delete;
  PagesAhead& operator=(const PagesAhead&) = delete;

  // Starts making the lines first..last of the request `key` on a thread of
  // its own; `make` gives them, or throws (the page is then made again when
  // asked for).
  void Start(const std::string& key, std::int64_t first, std::int64_t last,
             std::function<wire::DataPacket()> make);
  // The page made ahead for exactly that request and range, once made, and
  // forgets it; nullopt when there is none or making it failed.
  std::optional<wire::DataPacket> Take(const std::string& key, std::int64_t first, std::int64_t last);
  // Forgets the pages of a request (cancelled, done or gone).
  void Drop(const std::string& key);

 private:
  struct Page {
    std::string key;
    std::int64_t first = 0, last = 0;
    bool done = false;
    std::optional<wire::DataPacket> lines;
    std::thread maker;
  };
  // Moves the pages of `key` to `gone`; under the lock.
  void TakeOut(const std::string& key, std::list<Page>& gone);
  // Joins the makers of pages taken out of the list.
  static void Join(std::list<Page>& gone);

  const std::size_t kept_;
  std::mutex mutex_;
  std::condition_variable made_;
  std::list<Page> pages_;
};

}  // namespace server
