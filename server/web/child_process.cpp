#include "server/web/child_process.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace server::web {

Child StartChild(const std::vector<std::string>& arguments, const std::string& folder, bool with_errors) {
  // Everything the child needs is made before the fork: between fork and
  // exec a threaded parent's child may only call what is safe there.
  std::vector<std::string> args = arguments;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    throw std::runtime_error("cannot make the socket of " + arguments.at(0));
  const pid_t pid = fork();
  if (pid < 0) {
    close(pair[0]);
    close(pair[1]);
    throw std::runtime_error("cannot start " + arguments.at(0));
  }
  if (pid == 0) {
    // The server takes its signals on one thread and blocks them on the
    // others; the child is a program of its own and takes them as usual.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(pair[1], STDIN_FILENO);
    dup2(pair[1], STDOUT_FILENO);
    if (with_errors) dup2(pair[1], STDERR_FILENO);
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pair[1]);
  return {pid, pair[0]};
}

}  // namespace server::web
