#pragma once
// The stored lines of file requests. The first call of a request builds every
// line and stores it under a new sequence number; each call reads the lines of
// one range of line numbers. Everything lives in the database, so any server
// process sharing it can serve any page, even while another still stores
// the request's later lines.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lib/sql/session.h"
#include "server/builder/line_sink.h"

namespace server {

struct StoredRequest {
  std::int64_t sequence = 0;
  std::string key;         // continuation key: "<sequence>-<secret>"
  std::int64_t lines = 0;  // every line, once built; the lines stored so far before
  bool built = true;       // false while the build still stores lines
  std::string failure;     // why a build stopped after its first page was answered
  std::string owner;       // the build that stores its lines
};

// Thrown into a build whose request was dropped (cancelled, or its client
// gone) while it ran: nothing it builds is wanted any more.
class RequestDropped : public std::runtime_error {
 public:
  RequestDropped() : std::runtime_error("the export was cancelled") {}
};

class RequestStore {
 public:
  explicit RequestStore(sql::Session& session) : session_(session) {}

  // Stores the lines that `build` hands on (numbered from 1) under a new request,
  // in blocks written in short transactions as the build goes, so that no
  // build holds the database's write lock for its length; `build` reads
  // through another session. A failed build leaves nothing behind.
  // `user`: who asked for it (empty on a server without users).
  StoredRequest Create(const std::function<void(LineSink&)>& build, std::int64_t now,
                       const std::string& user = {});

  // The same in steps, for a request answered while it is built: Begin
  // makes it visible at once, as not built; Fill stores its lines, calling
  // `stored` with the count after every block, and throws RequestDropped
  // when the request is dropped meanwhile (`dropped` says so for a drop
  // asked in this process; one asked elsewhere shows in the database). A
  // failed Fill takes its blocks away and leaves the request to its caller:
  // Finish forgets it, Fail keeps why for the pages still to be asked.
  // `call`: the call that asked for it, for a server that takes the build
  // over (TakeOver).
  StoredRequest Begin(std::int64_t now, const std::string& user = {}, const std::string& call = {});
  void Fill(StoredRequest& request, const std::function<void(LineSink&)>& build,
            const std::function<void(std::int64_t stored)>& stored = {},
            const std::function<bool()>& dropped = {});
  void Fail(const StoredRequest& request, const std::string& why);
  // Whether the request was dropped (cancelled here or by another server,
  // expired) or its build taken over since `request` was read.
  bool Dropped(const StoredRequest& request);
  // Says that the request's build is alive; false when the request is gone
  // or its build was taken over.
  bool Alive(const StoredRequest& request, std::int64_t now);
  // Takes over the build of a request not built whose build has not said
  // it was alive since `stale` (its server died): its lines go, `request`
  // becomes the new build's, and the call that asked for it comes back to
  // be built again. nullopt when the build is alive, done, or taken by
  // another.
  std::optional<std::string> TakeOver(StoredRequest& request, std::int64_t now, std::int64_t stale);

  // Who asked for the request of a key: nullopt when the key names none,
  // an empty text when nobody logged in.
  std::optional<std::string> Owner(const std::string& key);
  // The request a continuation key names, or nullopt for an unknown or
  // expired key. `touch`: counts as an access (keeps it from expiring).
  std::optional<StoredRequest> Find(const std::string& key, std::int64_t now, bool touch = true);
  // The lines numbered first..last, in order, as the bytes stored (each
  // valid until the call for the next).
  void Page(const StoredRequest& request, std::int64_t first, std::int64_t last,
            const std::function<void(std::int64_t number, std::string_view line)>& line);
  // Forgets a request and its lines.
  void Finish(const StoredRequest& request);
  // Forgets requests not touched for `ttl` seconds (abandoned exports).
  long Expire(std::int64_t now, std::int64_t ttl);
  // The lines stored for every unfinished request.
  std::int64_t StoredLines();

 private:
  sql::Session& session_;
};

}  // namespace server
