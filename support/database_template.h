#pragma once
// Databases that tests set up the same way (the demo companies, a volume of
// documents) are made once and copied: the first test that asks for a set-up
// runs mag-server to make it into a template, and every later test, in any
// process, gets a copy of that template instead of running the set-up again.
// The copy is the same database the set-up would have made; a test that
// changes its copy changes nothing that another test sees.
//
// Templates are kept beside the server binary (`test-templates/`, so they go
// with the build tree) or, on PostgreSQL, as databases of the test cluster,
// and are made again when the binary is newer than they are. A file lock
// keeps two processes from making the same template at once.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/sql/row_values.h"
#include "lib/sql/session.h"

// The PostgreSQL cluster the tests run on ("postgresql://user@host:port",
// from MAG_TEST_POSTGRESQL), or empty for SQLite files.
inline std::string TestCluster() {
  const char* cluster = std::getenv("MAG_TEST_POSTGRESQL");
  return cluster ? cluster : "";
}

namespace database_template {

namespace fs = std::filesystem;

// Holds an exclusive lock on a file for as long as it lives.
class FileLock {
 public:
  explicit FileLock(const fs::path& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ < 0 || flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + path.string());
  }
  ~FileLock() { close(fd_); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

inline std::string Hex(std::size_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016zx", value);
  return text;
}

// Runs the set-up on `url` as a test would; false when it failed.
inline bool RunSetUp(const std::string& binary, const std::string& url,
                     const std::vector<std::string>& extra) {
  std::string command = binary + " --migrate-only --database '" + url + "'";
  for (const auto& e : extra) command += " " + e;
  command += " 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

inline const char* kSqliteFiles[] = {"", "-wal", "-shm"};

inline void RemoveSqlite(const std::string& path) {
  for (const char* suffix : kSqliteFiles) fs::remove(path + suffix);
}

inline void CopySqlite(const std::string& from, const std::string& to) {
  RemoveSqlite(to);
  for (const char* suffix : kSqliteFiles)
    if (fs::exists(from + suffix)) fs::copy_file(from + suffix, to + suffix);
}

// The SQLite file of `url` set up from the template of `extra`; false when
// there is no template to use (the server binary is not a path).
inline bool CopySqliteTemplate(const std::string& path, const std::vector<std::string>& extra,
                               const std::string& binary, const std::string& key) {
  const fs::path server(binary);
  if (!server.has_parent_path() || !fs::exists(server)) return false;
  const fs::path folder = server.parent_path() / "test-templates";
  fs::create_directories(folder);
  const std::string stem = (folder / ("template-" + key)).string();
  FileLock lock(stem + ".lock");
  const std::string made = stem + ".db";
  if (!fs::exists(made) || fs::last_write_time(made) < fs::last_write_time(server)) {
    const std::string making = stem + ".making.db";
    RemoveSqlite(made);
    RemoveSqlite(making);
    if (!RunSetUp(binary, "sqlite:" + making, extra)) {
      RemoveSqlite(making);
      throw std::runtime_error("cannot prepare a template for " + path);
    }
    for (const char* suffix : kSqliteFiles)
      if (fs::exists(making + suffix)) fs::rename(making + suffix, made + suffix);
  }
  CopySqlite(made, path);
  return true;
}

// The database of `url` on the test cluster made anew from the template of
// `extra`; false when the database already holds tables (the set-up then
// runs on it as it is).
inline bool CopyPostgresTemplate(const std::string& cluster, const std::string& url,
                                 const std::vector<std::string>& extra, const std::string& binary,
                                 const std::string& key) {
  const std::string name = url.substr(cluster.size() + 1);
  auto admin = sql::OpenSession(cluster + "/postgres");
  {
    auto target = sql::OpenSession(url);
    const auto tables =
        target->Query("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'public'", {});
    if (sql::Int(tables.rows.at(0).at(0)) != 0) return false;
  }
  // Named after the server binary's time, so that a newer binary makes its own.
  const auto built = fs::last_write_time(fs::path(binary)).time_since_epoch().count();
  const std::string prefix = "mag_tpl_" + key.substr(0, 12) + "_";
  const std::string made = prefix + Hex(static_cast<std::size_t>(built));
  FileLock lock(fs::temp_directory_path() /
                ("mag-template-" + Hex(std::hash<std::string>{}(cluster)) + "-" + key + ".lock"));
  const auto existing = admin->Query("SELECT datname FROM pg_database WHERE datname LIKE :P_PREFIX",
                                     {{"P_PREFIX", prefix + "%"}});
  bool present = false;
  for (const auto& row : existing.rows) present = present || sql::Str(row.at(0)) == made;
  if (!present) {
    for (const auto& row : existing.rows)
      admin->Execute("DROP DATABASE IF EXISTS " + sql::Str(row.at(0)) + " WITH (FORCE)");
    admin->Execute("CREATE DATABASE " + made);
    if (!RunSetUp(binary, cluster + "/" + made, extra)) {
      admin->Execute("DROP DATABASE IF EXISTS " + made + " WITH (FORCE)");
      throw std::runtime_error("cannot prepare a template for " + url);
    }
  }
  admin->Execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  admin->Execute("CREATE DATABASE " + name + " TEMPLATE " + made);
  return true;
}

// Sets `url` up as `mag-server --migrate-only <extra>` would, from a template
// when the database is new; false when the caller must run the set-up itself.
inline bool CopyTemplate(const std::string& url, const std::vector<std::string>& extra,
                         const std::string& binary) {
  std::string joined = binary;
  for (const auto& e : extra) joined += '\n' + e;
  const std::string key = Hex(std::hash<std::string>{}(joined));
  if (url.rfind("sqlite:", 0) == 0) {
    const std::string path = url.substr(7);
    if (path.empty() || path[0] == ':' || fs::exists(path)) return false;
    return CopySqliteTemplate(path, extra, binary, key);
  }
  const std::string cluster = TestCluster();
  if (cluster.empty() || url.rfind(cluster + "/", 0) != 0) return false;
  return CopyPostgresTemplate(cluster, url, extra, binary, key);
}

}  // namespace database_template
