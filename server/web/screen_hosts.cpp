/*
 * Runs each browser screen's host process behind a socket, with one thread reading its lines and
 * one writing queued events, and keeps the set of hosts within per-user and total bounds. Start
 * launches the process with --token-line, wraps its pid and socket in a ScreenHost and queues the
 * token as its first line. Read passes each complete line to the current listener under the mutex
 * and marks the host ended when the stream ends. Send and Write share a bounded queue guarded by
 * that same mutex and a condition variable. The destructor takes things down in order: writer,
 * then process, then reader, then socket.
 */
#include "server/web/screen_hosts.h"

#include "server/web/child_process.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace server::web {

// The threads start in the initializer list; reader_ and writer_ are declared last, so every field
// they touch is built before they run.
ScreenHost::ScreenHost(std::string user, pid_t pid, int socket)
    : user_(std::move(user)), pid_(pid), socket_(socket), reader_([this] { Read(); }), writer_([this] {
        Write();
      }) {}

ScreenHost::~ScreenHost() {
  // Closing its input ends a host that waits for an event; one busy in a
  // long call is given a moment, then killed.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  // Ends the host's input, so a host waiting for an event reads end of file and can exit by
  // itself.
  shutdown(socket_, SHUT_WR);
  writer_.join();
  int status = 0;
  bool gone = false;
  // Polls up to 50 times, 10 ms apart, so a host gets about half a second before SIGKILL.
  for (int i = 0; i < 50 && !gone; ++i) {
    gone = waitpid(pid_, &status, WNOHANG) == pid_;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!gone) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  // Unblocks the reader's recv so it sees end of stream and can be joined; the descriptor is
  // closed only after that, so its number cannot be reused while the reader still uses it.
  shutdown(socket_, SHUT_RDWR);
  reader_.join();
  close(socket_);
}

ScreenHost::Sent ScreenHost::Send(const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_ || closing_) return Sent::Gone;
    if (outgoing_.size() >= kMaxWaiting) return Sent::Full;
    outgoing_.push_back(line + "\n");
  }
  wake_.notify_all();
  return Sent::Queued;
}

void ScreenHost::Write() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return closing_ || !outgoing_.empty(); });
    if (closing_) return;
    const std::string text = std::move(outgoing_.front());
    outgoing_.pop_front();
    // The lock is dropped during send, so Send keeps queuing while a slow host takes its input.
    lock.unlock();
    std::size_t sent = 0;
    while (sent < text.size()) {
      const ssize_t n = send(socket_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    lock.lock();
    // A host that cannot take its input is gone; its reader says so.
    if (sent < text.size()) outgoing_.clear();
  }
}

void ScreenHost::Listen(HostListener listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listener_ = std::move(listener);
  if (ended_ && listener_) listener_(kHostEnded);
}

bool ScreenHost::Alive() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !ended_;
}

void ScreenHost::Read() {
  std::string buffer;
  char chunk[65536];
  for (;;) {
    const ssize_t n = recv(socket_, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    // Only complete lines are delivered; a partial line stays in buffer for the next chunk, and
    // one still left when the stream ends is never delivered.
    for (std::size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1) {
      // The listener runs under mutex_, so Listen cannot swap it in the middle of a line, and a
      // listener must not call this host's locking methods.
      std::lock_guard<std::mutex> lock(mutex_);
      if (listener_) listener_(buffer.substr(start, end - start));
    }
    buffer.erase(0, start);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  ended_ = true;
  if (listener_) listener_(kHostEnded);
}

std::size_t ScreenHosts::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t alive = 0;
  for (const auto& weak : hosts_)
    if (const auto host = weak.lock(); host && host->Alive()) ++alive;
  return alive;
}

std::shared_ptr<ScreenHost> ScreenHosts::Start(const std::string& user, const std::string& token,
                                               std::string& refusal) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Dead hosts are dropped first, so the total check below counts only live ones: with a total of
  // 50 and 50 entries of which 2 ended, 48 remain and the start goes ahead.
  std::erase_if(hosts_, [](const std::weak_ptr<ScreenHost>& weak) {
    const auto host = weak.lock();
    return !host || !host->Alive();
  });
  std::size_t users = 0;
  for (const auto& weak : hosts_)
    if (const auto host = weak.lock(); host && host->user() == user) ++users;
  if (hosts_.size() >= options_.total) {
    refusal = "o servidor já atende o número máximo de telas (" + std::to_string(options_.total) +
              "); tente de novo mais tarde";
    return nullptr;
  }
  if (users >= options_.per_user) {
    refusal = "o usuário " + user + " já tem " + std::to_string(users) + " telas abertas; feche uma antes";
    return nullptr;
  }

  std::vector<std::string> args = {options_.binary, "--token-line"};
  args.insert(args.end(), options_.arguments.begin(), options_.arguments.end());
  const Child child = StartChild(args, "", false);
  auto host = std::make_shared<ScreenHost>(user, child.pid, child.socket);
  // The token is the first line the host reads; if it cannot be queued, the host is destroyed on
  // leaving here, which ends the process.
  if (host->Send(token) != ScreenHost::Sent::Queued) throw std::runtime_error("a screen host did not start");
  hosts_.push_back(host);
  return host;
}

}  // namespace server::web
