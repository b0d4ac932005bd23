#pragma once
// The copies an office keeps of its database, taken while people work, and
// their restore. A copy is whole or absent: it is written under a
// temporary name, checked, synced and renamed to its own name.
//   SQLite      SQLite's online backup (never a file copy), then its
//               integrity check and the counts of the fiscal tables;
//   PostgreSQL  pg_dump's custom format, then pg_restore's listing of it.
#include <string>

namespace server {

// Exit status 0 when the copy is at `dest`; 2 when it could not be made.
int Backup(const std::string& database, const std::string& dest);
// Puts the copy `source` into `database`. A database that holds data is
// replaced only with `replace`; a copy of a newer schema is refused; an
// older one is migrated after it is restored. Exit status 0 restored, 1
// refused, 2 failed.
int Restore(const std::string& source, const std::string& database, bool replace);

}  // namespace server
