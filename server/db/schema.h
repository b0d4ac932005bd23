#pragma once
// The database schema, as numbered migrations applied in order. The texts are
// plain SQL that SQLite and PostgreSQL both take.
#include <stdexcept>

#include "lib/sql/session.h"

namespace server {

// A database at a schema newer than this program's: said in the user's words.
class NewerSchema : public std::runtime_error {
 public:
  explicit NewerSchema(int version);
};

// Applies the migrations the database has not seen yet; returns the version
// it is at afterwards. Throws NewerSchema, writing nothing, for a database a
// newer server has migrated.
int Migrate(sql::Session& session);
int LatestSchemaVersion();
// The version a database is at, without writing to it (0: none yet).
int SchemaVersion(sql::Session& session);

}  // namespace server
