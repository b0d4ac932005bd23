#include "server/store/request_store.h"

#include <random>

#include "lib/wire/block_codec.h"

namespace server {
namespace {

std::string Secret() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(generator()));
  return buffer;
}

// Writes the blocks of a request as the build hands them on, each in a
// statement (a transaction) of its own, and stops the build once the
// request is dropped.
class BlockWriter : public BlockSink {
 public:
  BlockWriter(sql::Session& session, std::string sequence, std::string owner,
              const std::function<void(std::int64_t)>& stored, const std::function<bool()>& dropped)
      : session_(session),
        sequence_(std::move(sequence)),
        owner_(std::move(owner)),
        stored_(stored),
        dropped_(dropped) {}
  // Every line taken so far is stored; returns how many there are.
  std::int64_t Finish() {
    FlushLines();
    return lines_;
  }

 private:
  void Store(std::int64_t lines, const std::string& packed) override {
    if (dropped_ && dropped_()) throw RequestDropped();
    session_.Execute(
        "INSERT INTO ARQMAGBLOCO (NRSEQARQMAG, NRPRIMEIRA, NRULTIMA, DSBLOCO) VALUES (:S, :A, :B, :L)",
        {{"S", sequence_},
         {"A", std::to_string(lines_ + 1)},
         {"B", std::to_string(lines_ + lines)},
         {"L", packed}});
    lines_ += lines;
    // A request dropped by another server shows only here: its row is gone
    // (or its build was taken over, when this one was thought dead).
    if (session_
            .Query("SELECT 1 FROM ARQMAGPEDIDO WHERE NRSEQARQMAG = :S AND DSDONO = :O",
                   {{"S", sequence_}, {"O", owner_}})
            .rows.empty())
      throw RequestDropped();
    if (stored_) stored_(lines_);
  }
  sql::Session& session_;
  const std::string sequence_;
  const std::string owner_;
  const std::function<void(std::int64_t)>& stored_;
  const std::function<bool()>& dropped_;
  std::int64_t lines_ = 0;
};

}  // namespace

StoredRequest RequestStore::Create(const std::function<void(LineSink&)>& build, std::int64_t now,
                                   const std::string& user) {
  StoredRequest request = Begin(now, user);
  try {
    Fill(request, build);
  } catch (...) {
    Finish(request);
    throw;
  }
  return request;
}

StoredRequest RequestStore::Begin(std::int64_t now, const std::string& user, const std::string& call) {
  StoredRequest request;
  // The next number in one statement: safe however many servers take one at
  // the same moment.
  request.sequence =
      std::stoll(*session_.Query("UPDATE ARQMAGSEQ SET NRULTIMO = NRULTIMO + 1 RETURNING NRULTIMO", {})
                      .rows.at(0)
                      .at(0));
  request.key = std::to_string(request.sequence) + "-" + Secret();
  request.built = false;
  request.owner = Secret();
  session_.Execute(
      "INSERT INTO ARQMAGPEDIDO (NRSEQARQMAG, DSCHAVE, NRLINHAS, NRACESSO, NMUSUARIO, IDPRONTO, DSPEDIDO, "
      "DSDONO,"
      " NRVIVO) VALUES (:S, :K, 0, :T, :U, 'N', :C, :O, :T)",
      {{"S", std::to_string(request.sequence)},
       {"K", request.key},
       {"T", std::to_string(now)},
       {"U", user},
       {"C", call},
       {"O", request.owner}});
  return request;
}

bool RequestStore::Dropped(const StoredRequest& request) {
  return session_
      .Query("SELECT 1 FROM ARQMAGPEDIDO WHERE NRSEQARQMAG = :S AND DSDONO = :O",
             {{"S", std::to_string(request.sequence)}, {"O", request.owner}})
      .rows.empty();
}

bool RequestStore::Alive(const StoredRequest& request, std::int64_t now) {
  return !session_
              .Query(
                  "UPDATE ARQMAGPEDIDO SET NRVIVO = :T WHERE NRSEQARQMAG = :S AND DSDONO = :O RETURNING 1",
                  {{"T", std::to_string(now)}, {"S", std::to_string(request.sequence)}, {"O", request.owner}})
              .rows.empty();
}

std::optional<std::string> RequestStore::TakeOver(StoredRequest& request, std::int64_t now,
                                                  std::int64_t stale) {
  const std::string sequence = std::to_string(request.sequence);
  const std::string owner = Secret();
  sql::Transaction transaction(session_, sql::Transaction::Intent::Write);
  const auto claimed = session_.Query(
      "UPDATE ARQMAGPEDIDO SET DSDONO = :O, NRVIVO = :T WHERE NRSEQARQMAG = :S AND IDPRONTO = 'N'"
      " AND DSFALHA IS NULL AND DSPEDIDO IS NOT NULL AND NRVIVO < CAST(:V AS BIGINT) RETURNING DSPEDIDO",
      {{"O", owner}, {"T", std::to_string(now)}, {"S", sequence}, {"V", std::to_string(stale)}});
  if (claimed.rows.empty() || !claimed.rows[0][0] || claimed.rows[0][0]->empty()) return std::nullopt;
  session_.Execute("DELETE FROM ARQMAGBLOCO WHERE NRSEQARQMAG = :S", {{"S", sequence}});
  transaction.Commit();
  request.owner = owner;
  request.lines = 0;
  request.built = false;
  return claimed.rows[0][0];
}

void RequestStore::Fill(StoredRequest& request, const std::function<void(LineSink&)>& build,
                        const std::function<void(std::int64_t)>& stored,
                        const std::function<bool()>& dropped) {
  const std::string sequence = std::to_string(request.sequence);
  try {
    BlockWriter writer(session_, sequence, request.owner, stored, dropped);
    build(writer);
    request.lines = writer.Finish();
    // The pages see the request built only once every block is in.
    session_.Execute("UPDATE ARQMAGPEDIDO SET NRLINHAS = :N, IDPRONTO = 'S' WHERE NRSEQARQMAG = :S",
                     {{"S", sequence}, {"N", std::to_string(request.lines)}});
    request.built = true;
  } catch (...) {
    try {
      session_.Execute("DELETE FROM ARQMAGBLOCO WHERE NRSEQARQMAG = :S", {{"S", sequence}});
    } catch (...) {
    }
    throw;
  }
}

void RequestStore::Fail(const StoredRequest& request, const std::string& why) {
  session_.Execute("UPDATE ARQMAGPEDIDO SET DSFALHA = :F WHERE NRSEQARQMAG = :S",
                   {{"S", std::to_string(request.sequence)}, {"F", why.substr(0, 1000)}});
}

std::optional<std::string> RequestStore::Owner(const std::string& key) {
  const auto rows = session_.Query("SELECT NMUSUARIO FROM ARQMAGPEDIDO WHERE DSCHAVE = :K", {{"K", key}});
  if (rows.rows.empty()) return std::nullopt;
  return rows.rows[0][0].value_or("");
}

std::optional<StoredRequest> RequestStore::Find(const std::string& key, std::int64_t now, bool touch) {
  const auto dash = key.find('-');
  if (dash == std::string::npos || dash == 0) return std::nullopt;
  std::int64_t sequence = 0;
  try {
    std::size_t used = 0;
    sequence = std::stoll(key.substr(0, dash), &used);
    if (used != dash) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const std::string number = std::to_string(sequence);
  const auto rows = session_.Query(
      "SELECT p.NRLINHAS, p.IDPRONTO, p.DSFALHA, p.DSDONO, (SELECT MAX(b.NRULTIMA) FROM ARQMAGBLOCO b"
      " WHERE b.NRSEQARQMAG = p.NRSEQARQMAG) FROM ARQMAGPEDIDO p WHERE p.NRSEQARQMAG = :S AND p.DSCHAVE = :K",
      {{"S", number}, {"K", key}});
  if (rows.rows.empty()) return std::nullopt;
  if (touch) {
    session_.Execute("UPDATE ARQMAGPEDIDO SET NRACESSO = :T WHERE NRSEQARQMAG = :S",
                     {{"T", std::to_string(now)}, {"S", number}});
  }
  const sql::Row& row = rows.rows[0];
  StoredRequest request{sequence,
                        key,
                        std::stoll(row[0].value_or("0")),
                        row[1].value_or("S") == "S",
                        row[2].value_or(""),
                        row[3].value_or("")};
  if (!request.built) request.lines = std::stoll(row[4].value_or("0"));
  return request;
}

void RequestStore::Page(const StoredRequest& request, std::int64_t first, std::int64_t last,
                        const std::function<void(std::int64_t, std::string_view)>& line) {
  session_.QueryEach(
      // From the block that holds the first line asked for: found through
      // the key, so that a page reads only its own blocks however far into
      // the file it is (a filter on NRULTIMA alone read every block before).
      "SELECT NRPRIMEIRA, DSBLOCO FROM ARQMAGBLOCO WHERE NRSEQARQMAG = :S"
      " AND NRPRIMEIRA >= COALESCE((SELECT MAX(NRPRIMEIRA) FROM ARQMAGBLOCO"
      " WHERE NRSEQARQMAG = :S AND NRPRIMEIRA <= CAST(:A AS BIGINT)), 0)"
      " AND NRULTIMA >= CAST(:A AS BIGINT) AND NRPRIMEIRA <= CAST(:B AS BIGINT) ORDER BY NRPRIMEIRA",
      {{"S", std::to_string(request.sequence)}, {"A", std::to_string(first)}, {"B", std::to_string(last)}},
      [&](const sql::Row& row) {
        std::int64_t number = std::stoll(row[0].value_or("0"));
        // The block's lines are read in place, up to the last one asked for.
        wire::ForEachLine(wire::UnpackJoinedLines(row[1].value_or("")), [&](std::string_view text) {
          if (number > last) return false;
          if (number >= first) line(number, text);
          ++number;
          return true;
        });
      });
}

void RequestStore::Finish(const StoredRequest& request) {
  sql::Transaction transaction(session_);
  session_.Execute("DELETE FROM ARQMAGBLOCO WHERE NRSEQARQMAG = :S",
                   {{"S", std::to_string(request.sequence)}});
  session_.Execute("DELETE FROM ARQMAGPEDIDO WHERE NRSEQARQMAG = :S",
                   {{"S", std::to_string(request.sequence)}});
  transaction.Commit();
}

long RequestStore::Expire(std::int64_t now, std::int64_t ttl) {
  // A request still being built is dropped only when its build has also
  // stopped saying it is alive: a build may take longer than the expiry.
  const auto old = session_.Query(
      "SELECT NRSEQARQMAG FROM ARQMAGPEDIDO WHERE NRACESSO <= CAST(:T AS BIGINT)"
      " AND (IDPRONTO = 'S' OR NRVIVO IS NULL OR NRVIVO <= CAST(:T AS BIGINT))",
      {{"T", std::to_string(now - ttl)}});
  for (const auto& row : old.rows) {
    StoredRequest request;
    request.sequence = std::stoll(row[0].value_or("0"));
    Finish(request);
  }
  return static_cast<long>(old.rows.size());
}

std::int64_t RequestStore::StoredLines() {
  // Counted in the blocks: a request still being built has more than its row says.
  const auto rows = session_.Query("SELECT COALESCE(SUM(NRULTIMA - NRPRIMEIRA + 1), 0) FROM ARQMAGBLOCO", {});
  return std::stoll(rows.rows.at(0).at(0).value_or("0"));
}

}  // namespace server
