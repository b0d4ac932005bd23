#pragma once
// The host processes of the browsers' screens: one mag-web-host per browser
// session, so that a crash or a hang of one session touches no other and
// not the server. A host's lines go to the one listener attached (the
// browser's event stream); lines that come while no browser listens are
// dropped, since a browser that attaches asks for the whole form again.
// Hosts are bounded per user and in all.
#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace server::web {

struct ScreenHostOptions {
  std::string binary;                  // mag-web-host
  std::vector<std::string> arguments;  // given to every host (its server, its database)
  std::size_t per_user = 3;
  std::size_t total = 50;
};

// What a host said, or that it ended.
using HostListener = std::function<void(const std::string& line)>;

// The line a listener gets when its host ended (crashed, killed, closed).
inline constexpr const char* kHostEnded = R"({"type":"ended","reason":"a sessão foi encerrada"})";

class ScreenHost {
 public:
  ScreenHost(std::string user, pid_t pid, int socket);
  // Ends the process (killed when it does not end on its own at once).
  ~ScreenHost();
  ScreenHost(const ScreenHost&) = delete;
  ScreenHost& operator=(const ScreenHost&) = delete;

  const std::string& user() const { return user_; }
  pid_t pid() const { return pid_; }
  enum class Sent { Queued, Full, Gone };
  // Queues one event line for the host: a thread of the host's writes them
  // in order, so that a host busy in a long export holds no worker of the
  // server. Full when the host has not taken the events before it.
  Sent Send(const std::string& line);
  // Attaches the listener of the host's lines, replacing the one before;
  // an empty one detaches. A host that ended tells the new listener at once.
  void Listen(HostListener listener);
  bool Alive() const;

  // Events waiting for a busy host, at most.
  static constexpr std::size_t kMaxWaiting = 256;

 private:
  void Read();
  void Write();

  const std::string user_;
  const pid_t pid_;
  const int socket_;
  mutable std::mutex mutex_;
  HostListener listener_;
  bool ended_ = false;
  std::deque<std::string> outgoing_;
  bool closing_ = false;
  std::condition_variable wake_;
  std::thread reader_;
  std::thread writer_;
};

class ScreenHosts {
 public:
  explicit ScreenHosts(ScreenHostOptions options) : options_(std::move(options)) {}

  // Starts a host for the user; its calls to the server present `token`,
  // the secret that names the browser's session. nullptr when the limits
  // are reached, with the reason in `refusal`; throws std::runtime_error
  // when the process cannot start.
  std::shared_ptr<ScreenHost> Start(const std::string& user, const std::string& token, std::string& refusal);
  // The hosts alive now.
  std::size_t Count() const;

 private:
  ScreenHostOptions options_;
  mutable std::mutex mutex_;
  std::vector<std::weak_ptr<ScreenHost>> hosts_;
};

}  // namespace server::web
