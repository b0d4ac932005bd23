/*
 * Implements the backup and restore subcommands for SQLite and PostgreSQL databases. Backup writes
 * the copy to a hidden ".name.parcial" file beside the target and verifies it: for SQLite by its
 * integrity check and table counts, for PostgreSQL by pg_restore's listing of the dump. It then
 * syncs the copy, renames it into place and syncs again; any failure deletes the partial file.
 * Restore identifies a copy by its first bytes and refuses a different engine, a newer schema, or
 * a target with data unless replace is given. It then copies the file or runs pg_restore, and
 * migrates the result. External programs run through RunProgram, which forks and execs without a
 * shell and captures standard output.
 */
#include "server/office/backup_commands.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "lib/sql/session.h"
#include "lib/sql/sqlite_copy.h"
#include "server/db/schema.h"

namespace server {
namespace {

namespace fs = std::filesystem;

// The tables whose rows say what a copy holds.
const char* const kCounted[] = {"EMPRESA",    "INSCRESTAD",     "PRODUTO",
                                "NOTAFISCAL", "NOTAFISCALITEM", "DFEDOCUMENTO"};

// The "sqlite:" prefix is seven characters; callers strip it with substr(7) to get the file path.
bool IsSqlite(const std::string& url) { return url.rfind("sqlite:", 0) == 0; }

// A program run to its end (no shell), its standard output kept.
struct Ran {
  int status = -1;
  std::string output;
};

// args is a mutable copy because execvp takes char* pointers; args is never resized afterwards, so
// those pointers stay valid.
Ran RunProgram(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the executed program. The child's dup2 copy onto
  // standard output lacks the flag, so only that copy survives exec.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("cannot run " + arguments[0]);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot run " + arguments[0]);
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    execvp(argv[0], argv.data());
    // _exit keeps the child from running the parent's exit handlers or flushing its buffers; 127
    // is the shell's not-found status, which the parent turns into the install hint.
    _exit(127);
  }
  // The parent must close its write end, or read would never see end-of-file and the loop would
  // block.
  close(out[1]);
  Ran ran;
  char chunk[4096];
  // Output is read to end-of-file before waitpid, so a child writing more than the pipe buffer
  // holds is not left stuck.
  for (ssize_t got; (got = read(out[0], chunk, sizeof chunk)) > 0;)
    ran.output.append(chunk, static_cast<std::size_t>(got));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (ran.status == 127)
    throw std::runtime_error(arguments[0] + " não foi encontrado (instale o postgresql-client)");
  return ran;
}

// The file and its folder on disk, so that a copy reported made survives a crash.
void Sync(const fs::path& file) {
  // The folder is synced too, so the directory entry from the rename reaches disk; a bare file
  // name syncs the current directory.
  for (const fs::path& path : {file, file.parent_path().empty() ? fs::path(".") : file.parent_path()}) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("não foi possível abrir " + path.string());
    const bool synced = fsync(fd) == 0;
    close(fd);
    if (!synced) throw std::runtime_error("não foi possível gravar " + path.string() + " no disco");
  }
}

// "EMPRESA 6, INSCRESTAD 9, …", each count the first value of its query.
std::string Counts(const std::function<std::string(const std::string& query)>& value) {
  std::string text;
  for (const char* table : kCounted)
    text += std::string(text.empty() ? "" : ", ") + table + " " +
            value(std::string("SELECT COUNT(*) FROM ") + table);
  return text;
}

std::string Counts(sql::Session& session) {
  return Counts(
      [&](const std::string& query) { return session.Query(query, {}).rows.at(0).at(0).value_or("0"); });
}

// The schema version of a SQLite copy, read without touching it.
int SqliteVersion(const std::string& path) {
  try {
    const std::string version = sql::SqliteFirstValue(path, "SELECT MAX(VERSION) FROM SCHEMA_VERSION");
    // An empty result reads as version 0, the same as a file with no schema table.
    return version.empty() ? 0 : std::stoi(version);
  } catch (const sql::DatabaseError&) {
    return 0;  // no schema in it
  }
}

// What kind of copy a file is, by its first bytes.
enum class CopyKind { Sqlite, PostgreSql, Unknown };
// A SQLite database starts with the 16-byte header "SQLite format 3" plus a NUL, and a pg_dump
// custom archive starts with "PGDMP"; in a file shorter than 16 bytes the rest of head stays zero.
CopyKind KindOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("não foi possível ler a cópia " + path);
  char head[16] = {};
  in.read(head, sizeof head);
  if (std::string(head, 16) == std::string("SQLite format 3\0", 16)) return CopyKind::Sqlite;
  if (std::string(head, 5) == "PGDMP") return CopyKind::PostgreSql;
  return CopyKind::Unknown;
}

// The schema version written in a pg_dump archive.
int DumpedSchemaVersion(const std::string& source) {
  // pg_restore prints the table's data to standard output as a COPY block. The versions are the
  // digit-only lines between "COPY ..." and "\." and the largest one wins: rows 1, 2, 3 give 3,
  // and no rows give 0.
  const Ran data = RunProgram({"pg_restore", "--data-only", "--table=schema_version", "--file=-", source});
  if (data.status != 0) throw std::runtime_error("pg_restore não leu a cópia " + source);
  int version = 0;
  bool rows = false;
  std::size_t at = 0;
  for (std::size_t end; (end = data.output.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = data.output.substr(at, end - at);
    if (line.rfind("COPY ", 0) == 0) {
      rows = true;
    } else if (line == "\\.") {
      rows = false;
    } else if (rows && !line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
      version = std::max(version, std::stoi(line));
    }
  }
  return version;
}

bool HoldsData(sql::Session& session) {
  try {
    const auto rows = session.Query("SELECT COUNT(*) FROM EMPRESA", {});
    return rows.rows.at(0).at(0).value_or("0") != "0";
  } catch (const sql::DatabaseError&) {
    // Any database error, such as a missing EMPRESA table, counts as holding no data.
    return false;  // no tables yet
  }
}

}  // namespace

int Backup(const std::string& database, const std::string& dest) {
  const fs::path target = fs::absolute(dest);
  // The temporary name sits beside the target so the final rename stays on one filesystem: copy.db
  // is written first as .copy.db.parcial.
  const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".parcial");
  try {
    // Removes anything left by an earlier failed run.
    fs::remove(temporary);
    std::string said;
    if (IsSqlite(database)) {
      sql::BackUpSqliteDatabase(database.substr(7), temporary.string());
      const std::string integrity = sql::SqliteFirstValue(temporary.string(), "PRAGMA integrity_check");
      if (integrity != "ok")
        throw std::runtime_error("a cópia não passou na verificação de integridade: " + integrity);
      said =
          "SQLite, esquema " + std::to_string(SqliteVersion(temporary.string())) + "; " +
          Counts([&](const std::string& query) { return sql::SqliteFirstValue(temporary.string(), query); });
    } else {
      const Ran dumped =
          RunProgram({"pg_dump", "--format=custom", "--file=" + temporary.string(), "--dbname=" + database});
      if (dumped.status != 0)
        throw std::runtime_error("o pg_dump falhou (status " + std::to_string(dumped.status) + ")");
      const Ran listed = RunProgram({"pg_restore", "--list", temporary.string()});
      // Each counted table must appear in the listing as "TABLE DATA public <name> ". Names are
      // lower-cased because PostgreSQL folds unquoted names, and a failed listing also refuses the
      // copy.
      for (const char* table : kCounted) {
        std::string name = table;
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (listed.status != 0 || listed.output.find("TABLE DATA public " + name + " ") == std::string::npos)
          throw std::runtime_error(std::string("a cópia não traz os dados de ") + table);
      }
      said = "PostgreSQL, esquema " + std::to_string(DumpedSchemaVersion(temporary.string()));
    }
    // Syncing before the rename makes the content durable before the name points at it; syncing
    // the target afterwards makes the rename itself durable.
    Sync(temporary);
    fs::rename(temporary, target);
    Sync(target);
    std::cout << "cópia: " << target.string() << " (" << said << ")\n";
    return 0;
  } catch (const std::exception& e) {
    std::error_code ignored;
    // The error_code overload keeps the cleanup from throwing over the error being reported.
    fs::remove(temporary, ignored);
    std::cerr << "mag-server backup: " << e.what() << "; nenhuma cópia foi gravada em " << target.string()
              << "\n";
    return 2;
  }
}

int Restore(const std::string& source, const std::string& database, bool replace) {
  try {
    const CopyKind kind = KindOf(source);
    if (kind == CopyKind::Unknown) {
      std::cerr << "mag-server restore: " << source << " não é uma cópia do mag-server backup\n";
      return 1;
    }
    // The engines must agree: a SQLite copy needs a sqlite: URL, and a dump needs any other URL.
    if ((kind == CopyKind::Sqlite) != IsSqlite(database)) {
      std::cerr << "mag-server restore: a cópia é de " << (kind == CopyKind::Sqlite ? "SQLite" : "PostgreSQL")
                << " e o banco não\n";
      return 1;
    }
    int version = 0;
    if (kind == CopyKind::Sqlite) {
      version = SqliteVersion(source);
    } else {
      version = DumpedSchemaVersion(source);
    }
    // Older versions pass here; Migrate brings them up after the restore.
    if (version > LatestSchemaVersion()) {
      std::cerr << "mag-server restore: a cópia é do esquema " << version
                << ", mais novo que o deste servidor (" << LatestSchemaVersion()
                << "): restaure-a com um mag-server mais novo\n";
      return 1;
    }
    {
      auto target = sql::OpenSession(database);
      if (HoldsData(*target) && !replace) {
        std::cerr << "mag-server restore: o banco " << (IsSqlite(database) ? database : "de destino")
                  << " tem dados; use --substituir para trocá-los pelos da cópia\n";
        return 1;
      }
    }
    if (kind == CopyKind::Sqlite) {
      sql::CopySqliteDatabase(source, database.substr(7));
    } else {
      const Ran restored =
          RunProgram({"pg_restore", "--clean", "--if-exists", "--no-owner", "--no-privileges",
                      "--single-transaction", "--dbname=" + database, source});
      if (restored.status != 0)
        throw std::runtime_error("o pg_restore falhou (status " + std::to_string(restored.status) + ")");
    }
    auto restored = sql::OpenSession(database);
    const int now = Migrate(*restored);
    // Migrate returns the version reached, and the message shows "old → new" only when that
    // version differs from the copy's.
    std::cout << "restaurado: esquema " << version << (now != version ? " → " + std::to_string(now) : "")
              << "; " << Counts(*restored) << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "mag-server restore: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace server
