// The magnetic file's writer fails with the file's name and the system's
// reason, wherever the disk refuses it, and leaves no partial file behind
// and an earlier file as it was.
#include "package/export/output_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool HasPartialFile(const fs::path& directory) {
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (entry.path().string().ends_with(OutputFile::kTemporarySuffix)) return true;
  }
  return false;
}

// Writes `lines` lines of 126 positions and commits: the export's whole use.
void WriteFile(const std::string& target, int lines) {
  OutputFile file(target);
  for (int i = 0; i < lines; ++i) file.WriteLine(std::string(126, 'x'));
  file.Commit();
}

// The process may write no more than `bytes` into any file while it lives;
// past it, writes fail (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

}  // namespace

TEST(OutputFile, AFailureNamesTheFileAndItsReasonAndLeavesNothingBehind) {
  const fs::path dir = fs::temp_directory_path() / ("saida_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "somente-leitura");
  fs::create_directories(dir / "alvo-pasta");
  fs::permissions(dir / "somente-leitura", fs::perms::owner_read | fs::perms::owner_exec);
  // Root writes into a directory of any mode; /proc takes no new file from anyone.
  const fs::path read_only = geteuid() == 0 ? fs::path("/proc") : dir / "somente-leitura";
  std::ofstream(dir / "anterior.txt") << "o arquivo anterior\r\n";

  const struct {
    const char* name;
    fs::path target;
    std::function<void(const std::string&)> write;
    const char* reason;
  } cases[] = {
      {"a directory that takes no file", read_only / "janeiro.txt", [](auto& t) { WriteFile(t, 1); },
       "não foi possível criar o arquivo"},
      {"a directory that does not exist", dir / "nao-existe" / "janeiro.txt",
       [](auto& t) { WriteFile(t, 1); }, "não foi possível criar o arquivo"},
      {"a target that is a directory", dir / "alvo-pasta", [](auto& t) { WriteFile(t, 3); },
       "o arquivo não substituiu o anterior"},
      {"a file-size limit reached before the end", dir / "anterior.txt",
       [](auto& t) {
         const FileSizeLimit limit(1000);
         WriteFile(t, 100);
       },
       "não foi gravad"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.write(c.target.string());
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
      const std::string said = e.what();
      EXPECT_EQ(said.rfind("Erro de gravação em " + c.target.string() + ": ", 0), 0u) << said;
      EXPECT_NE(said.find(c.reason), std::string::npos) << said;
      EXPECT_EQ(said.back(), ')') << said;  // the system's reason
    }
    EXPECT_FALSE(HasPartialFile(dir)) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(dir / "alvo-pasta"));
  EXPECT_EQ(Read(dir / "anterior.txt"), "o arquivo anterior\r\n");
  fs::permissions(dir / "somente-leitura", fs::perms::owner_all);
  fs::remove_all(dir);
}
