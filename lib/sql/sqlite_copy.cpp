#include "lib/sql/sqlite_copy.h"

#include <sqlite3.h>

#include "lib/sql/session.h"

namespace sql {
namespace {

// An open database, closed on every path.
class Handle {
 public:
  Handle(const std::string& path, int flags) {
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw DatabaseError("cannot open " + path + ": " + why);
    }
    // A writer that holds the database a moment is waited for.
    sqlite3_busy_timeout(db_, 10000);
  }
  ~Handle() { sqlite3_close(db_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

void Copy(const std::string& source, const Handle& to) {
  const Handle from(source, SQLITE_OPEN_READONLY);
  sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
  if (!backup) throw DatabaseError("cannot copy " + source + ": " + sqlite3_errmsg(to.get()));
  // All pages in one step: the read stays one snapshot of the source, and
  // with the write-ahead log its writers are not held back by it.
  int step = SQLITE_OK;
  for (int tries = 0; tries < 100; ++tries) {
    step = sqlite3_backup_step(backup, -1);
    if (step != SQLITE_BUSY && step != SQLITE_LOCKED) break;
    sqlite3_sleep(100);
  }
  const int finished = sqlite3_backup_finish(backup);
  if (step != SQLITE_DONE || finished != SQLITE_OK)
    throw DatabaseError("cannot copy " + source + ": " + sqlite3_errmsg(to.get()));
}

}  // namespace

void CopySqliteDatabase(const std::string& source, const std::string& dest) {
  const Handle to(dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  Copy(source, to);
}

void BackUpSqliteDatabase(const std::string& source, const std::string& dest) {
  const Handle to(dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  Copy(source, to);
  // The copy takes the source's write-ahead log mode; a copy in that mode
  // read without write access leaves its -wal and -shm files beside it.
  // As one file with a rollback journal it stands alone (a server that
  // opens it sets its own mode again).
  if (sqlite3_exec(to.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
    throw DatabaseError("cannot copy " + source + ": " + sqlite3_errmsg(to.get()));
}

std::string SqliteFirstValue(const std::string& path, const std::string& query) {
  const Handle db(path, SQLITE_OPEN_READONLY);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db.get(), query.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    throw DatabaseError("cannot read " + path + ": " + sqlite3_errmsg(db.get()));
  }
  std::string value;
  if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
    value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  sqlite3_finalize(statement);
  return value;
}

}  // namespace sql
