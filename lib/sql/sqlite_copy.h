#pragma once
// A SQLite database copied while others write to it, through SQLite's
// online backup (never a file copy, which a write in between would tear),
// and a copy read without being touched. The SQLite library stays behind this header.
#include <string>

namespace sql {

// Copies the database file `source` into `dest` (made or overwritten) as it
// stands at one moment: with the write-ahead log, writers go on meanwhile.
// `dest` keeps its journal mode (a server may have it open). Throws
// DatabaseError.
void CopySqliteDatabase(const std::string& source, const std::string& dest);
// The same into a copy that stands alone: one file in rollback-journal
// mode, which leaves nothing beside it when it is read without write access.
void BackUpSqliteDatabase(const std::string& source, const std::string& dest);
// The first value the query gives on the database file, opened read-only
// (a copy is read without being touched): "PRAGMA integrity_check" says
// "ok" or the first fault. Empty for no row or NULL. Throws DatabaseError.
std::string SqliteFirstValue(const std::string& path, const std::string& query);

}  // namespace sql
