// The copies an office keeps of its database: taken while documents come
// in, whole or absent, restored only where nothing would be lost, and never
// by a server older than the copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "lib/sql/session.h"
#include "support/command_run.h"
#include "support/export_command.h"
#include "support/generated_documents.h"
#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;

const std::string kServer = MAG_SERVER_PATH;

std::string Read(const fs::path& path) {
  // The whole file is read as bytes; a file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a demo database with extra volume data, a second database name for restores, and
// a private folder that is cleared first. The copy's path is inside that folder.
class Backups : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = TestDatabase("backup");
    PrepareDatabase(database_, {"--init-demo", "--demo-volume", "4001"});
    restored_ = TestDatabase("restored");
    dir_ = fs::temp_directory_path() / ("mag_backup_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    copy_ = (dir_ / "copia").string();
  }
  void TearDown() override {
    DropTestDatabase(database_);
    DropTestDatabase(restored_);
    fs::remove_all(dir_);
  }
  // The files of --todas 01/2026 made from a server on `database`.
  std::map<std::string, std::string> Month(const std::string& database, const std::string& name) {
    // Each call writes to its own folder, so the map holds only this run's files.
    const fs::path out = dir_ / name;
    fs::create_directories(out);
    ServerProcess server(database, {"--output-dir", out.string()});
    const CommandRun made =
        RunCommand(std::string(MAG_EXPORT_PATH) + " --settings /dev/null --server 127.0.0.1:" +
                   std::to_string(server.port()) + " --database '" + database + "' --todas 01/2026");
    // The export runs to completion before the folder is read.
    EXPECT_EQ(made.status, 0) << made.output;
    std::map<std::string, std::string> files;
    // The map goes from file name to full contents, so two months compare equal only byte for
    // byte.
    for (const auto& entry : fs::directory_iterator(out)) files[entry.path().filename()] = Read(entry.path());
    return files;
  }
  // The volume company's January file made by mag-export from a server on
  // `database`, started at once; `Wait` returns its bytes.
  struct VolumeExport {
    // The server is declared first, so it is built before the export's arguments ask for its port.
    VolumeExport(const std::string& database, const fs::path& out)
        : server(database, {"--output-dir", out.string()}), file(out / "volume.txt") {
      const auto args = ExportCommand(MAG_EXPORT_PATH, server.port(), database, true, "volume.txt");
      // The child sends its output to /dev/null and replaces itself with mag-export. If the exec
      // fails, it exits with 127.
      pid = fork();
      if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
      }
    }
    // Wait blocks until the export process exits, expects exit status 0, and returns the file's
    // bytes.
    std::string Wait() {
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << file;
      return Read(file);
    }
    ServerProcess server;
    fs::path file;
    pid_t pid = -1;
  };
  std::unique_ptr<VolumeExport> StartVolume(const std::string& database, const std::string& name) {
    const fs::path out = dir_ / (name + "-volume");
    fs::create_directories(out);
    return std::make_unique<VolumeExport>(database, out);
  }
  static long Notes(const std::string& database) {
    return std::stol(
        *sql::OpenSession(database)->Query("SELECT COUNT(*) FROM NOTAFISCAL", {}).rows.at(0).at(0));
  }
  std::string database_, restored_, copy_;
  fs::path dir_;
};

TEST_F(Backups, ACopyTakenWhileFilesAreMadeAndDocumentsComeInRestoresWholeAndMakesTheSameMonth) {
  // 3000 documents are generated from one sample note, for the import to bring in while the copy
  // is taken.
  generated::WriteDocuments(Read(std::string(MAG_TEST_DATA) + "/import/nfe-saida-dois-itens-frete.xml"),
                            dir_ / "xml", 3000);
  const long before = Notes(database_);
  // The volume company's file is made and the import runs while the copy is
  // taken.
  auto exporting = StartVolume(database_, "durante");
  // The import runs as a separate process, at the same time as the export and the backup.
  const pid_t import = fork();
  if (import == 0) {
    execl(kServer.c_str(), kServer.c_str(), "import", "--database", database_.c_str(), "--company", "01",
          "--registration", "244005621111", (dir_ / "xml").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The 300 ms pause lets the import and the export get under way before the backup starts.
  usleep(300 * 1000);
  const CommandRun backup = RunCommand(kServer + " backup --database '" + database_ + "' " + copy_);
  int status = 0;
  waitpid(import, &status, 0);
  ASSERT_EQ(backup.status, 0) << backup.output;
  EXPECT_NE(backup.output.find("cópia: " + copy_ + " ("), std::string::npos) << backup.output;
  // No entry in the folder may start with ".copia", so nothing is left beside the copy.
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_NE(entry.path().filename().string().rfind(".copia", 0), 0u)
        << "left beside the copy: " << entry.path();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Once the import finishes, all 3000 documents have been added to the original database.
  EXPECT_EQ(Notes(database_), before + 3000);
  const std::string during = exporting->Wait();
  EXPECT_GT(std::count(during.begin(), during.end(), '\n'), 20000);

  const CommandRun restore = RunCommand(kServer + " restore " + copy_ + " --database '" + restored_ + "'");
  ASSERT_EQ(restore.status, 0) << restore.output;
  // The copy is one moment of the import: whole documents, none torn.
  const long copied = Notes(restored_);
  // The copy holds the notes present at one moment, somewhere between the start and the end of the
  // import.
  EXPECT_GE(copied, before);
  EXPECT_LE(copied, before + 3000);
  // This counts notes that have no items; a torn copy would have at least one.
  const auto lines = sql::OpenSession(restored_)->Query(
      "SELECT COUNT(*) FROM NOTAFISCAL n WHERE NOT EXISTS (SELECT 1 FROM NOTAFISCALITEM i WHERE i.NRSEQNOTA "
      "= n.NRSEQNOTA)",
      {});
  EXPECT_EQ(*lines.rows.at(0).at(0), "0") << "a note without its items";
  // The "sqlite:" prefix is seven characters, so substr(7) is the database file's path.
  if (database_.rfind("sqlite:", 0) == 0) {
    EXPECT_EQ(RunCommand("sqlite3 " + restored_.substr(7) + " 'PRAGMA integrity_check'").output, "ok\n");
  }
  // Files made from the restored database must equal those made from the original, byte for byte.
  EXPECT_EQ(Month(restored_, "restaurado"), Month(database_, "original"));
  EXPECT_TRUE(StartVolume(restored_, "restaurado")->Wait() == during) << "the volume company's file differs";

  // A database with data is replaced only when told.
  const CommandRun refused = RunCommand(kServer + " restore " + copy_ + " --database '" + database_ + "'");
  // Restoring over a database that has data, without --substituir, must exit with status 1 and
  // leave its notes untouched.
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_NE(refused.output.find("tem dados; use --substituir"), std::string::npos) << refused.output;
  EXPECT_EQ(Notes(database_), before + 3000);
  const CommandRun replaced =
      RunCommand(kServer + " restore " + copy_ + " --database '" + database_ + "' --substituir");
  EXPECT_EQ(replaced.status, 0) << replaced.output;
  // With --substituir, the database takes the copy's contents, including its note count.
  EXPECT_EQ(Notes(database_), copied);
}

TEST_F(Backups, AKilledBackupLeavesNoCopyAndANewerSchemaIsNeitherRestoredNorWritten) {
  // Killed at once or halfway, a backup leaves nothing under the copy's name.
  for (const int wait_ms : {0, 20, 60}) {
    // For each wait time, a backup is started and then killed with SIGKILL.
    const pid_t backup = fork();
    if (backup == 0) {
      execl(kServer.c_str(), kServer.c_str(), "backup", "--database", database_.c_str(), copy_.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    usleep(wait_ms * 1000);
    kill(backup, SIGKILL);
    int status = 0;
    waitpid(backup, &status, 0);
    // The check applies only if the kill landed. A backup that finished first may have written a
    // whole copy, which is removed below either way.
    if (WIFSIGNALED(status)) {
      EXPECT_FALSE(fs::exists(copy_)) << wait_ms << " ms";
    }
    fs::remove(copy_);
  }

  // A copy made by a newer server: this one refuses it, and refuses to
  // write to a database in that schema.
  ASSERT_EQ(RunCommand(kServer + " backup --database '" + database_ + "' " + copy_).status, 0);
  // Recording schema 999, newer than this server's, must make --migrate-only exit with status 1.
  sql::OpenSession(database_)->Execute("INSERT INTO SCHEMA_VERSION (VERSION) VALUES (999)");
  const CommandRun serve = RunCommand(kServer + " --migrate-only --database '" + database_ + "'");
  EXPECT_EQ(serve.status, 1) << serve.output;
  EXPECT_NE(serve.output.find("o banco está no esquema 999, mais novo que o deste servidor"),
            std::string::npos)
      << serve.output;
  // The copy is taken again so that it carries schema 999; restoring it must then be refused.
  ASSERT_EQ(RunCommand(kServer + " backup --database '" + database_ + "' " + copy_).status, 0);
  const CommandRun newer = RunCommand(kServer + " restore " + copy_ + " --database '" + restored_ + "'");
  EXPECT_EQ(newer.status, 1) << newer.output;
  EXPECT_NE(newer.output.find("a cópia é do esquema 999"), std::string::npos) << newer.output;

  // A file that is not a copy must be refused with status 1.
  const CommandRun none = RunCommand(kServer + " restore " + MAG_TEST_DATA +
                                     "/import/malformado.xml --database '" + restored_ + "'");
  EXPECT_EQ(none.status, 1) << none.output;
  EXPECT_NE(none.output.find("não é uma cópia do mag-server backup"), std::string::npos) << none.output;
}

}  // namespace
