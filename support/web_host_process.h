#pragma once
// A mag-web-host process spoken to as the server speaks to it: lines in on
// its standard input, lines out of its standard output, each line awaited
// with a deadline so that a silent host fails a test instead of hanging it.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

inline std::string DefaultWebHostBinary() {
#ifdef MAG_WEB_HOST_PATH
  return MAG_WEB_HOST_PATH;
#else
  return "mag-web-host";
#endif
}

class WebHostProcess {
 public:
  // Starts the host on the server of `port` and the database of `database`.
  WebHostProcess(int port, const std::string& database, std::vector<std::string> extra = {},
                 const std::string& binary = DefaultWebHostBinary()) {
    std::vector<std::string> args = {binary,
                                     "--set",
                                     "server.host=127.0.0.1",
                                     "--set",
                                     "server.port=" + std::to_string(port),
                                     "--set",
                                     "database.url=" + database};
    args.insert(args.end(), extra.begin(), extra.end());
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~WebHostProcess() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  WebHostProcess(const WebHostProcess&) = delete;
  WebHostProcess& operator=(const WebHostProcess&) = delete;

  void Send(const std::string& line) {
    const std::string text = line + "\n";
    if (write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      throw std::runtime_error("the host is gone");
  }
  // The next line; throws when none comes within the deadline or the host
  // ended.
  std::string Next(std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      pollfd fd{from_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(deadline.count())) <= 0)
        throw std::runtime_error("no line from the host in time");
      char chunk[65536];
      const ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) throw std::runtime_error("the host ended");
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // Closes the host's input (the server went) and waits for its exit status.
  int Finish() {
    close(to_);
    to_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffer_;
};
