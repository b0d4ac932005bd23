#include "package/export/page_loop.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "host/toolkit/application.h"

namespace {

bool More(const wire::VariantArray& reply) {
  const auto decoded = wire::DecodeRegistroReply(reply);
  if (!decoded) throw std::runtime_error("Resposta inválida do servidor de aplicação (GetRegistro).");
  return decoded->more;
}

// Sends the calls of one export, one at a time, on one thread of its own:
// a thread per page left each page's memory in an allocator arena of its
// own, and the client's memory grew with the file.
class Courier {
 public:
  Courier() : thread_([this] { Serve(); }) {}
  // Waits for the call on its way, if any.
  ~Courier() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Courier(const Courier&) = delete;
  Courier& operator=(const Courier&) = delete;

  void Send(PageLoop::Send call) {
    {
      const std::lock_guard lock(mutex_);
      call_ = std::move(call);
      reply_.reset();
      failure_ = nullptr;
    }
    changed_.notify_all();
  }
  // The reply of the call sent; rethrows its failure.
  wire::VariantArray Take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return reply_ || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    wire::VariantArray reply = std::move(*reply_);
    reply_.reset();
    return reply;
  }

 private:
  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return call_ || closing_; });
      if (!call_) return;
      PageLoop::Send call = std::move(call_);
      call_ = nullptr;
      lock.unlock();
      std::optional<wire::VariantArray> reply;
      std::exception_ptr failure;
      try {
        reply = call();
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      reply_ = std::move(reply);
      failure_ = failure;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  PageLoop::Send call_;
  std::optional<wire::VariantArray> reply_;
  std::exception_ptr failure_;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace

PageLoop::PageLoop(const wire::VariantArray& first, std::function<Send()> ask_next,
                   std::function<void(const wire::VariantArray&)> took)
    : first_(first), ask_next_(std::move(ask_next)), took_(std::move(took)), more_(More(first)) {}

void PageLoop::WriteAll(const std::function<void(const wire::Variant& lines)>& write_page) {
  if (!more_) {
    write_page(first_[wire::kLinesItem]);
    return;
  }
  // Dropped last, the courier waits for a call still on its way, so a
  // failed write never leaves a call running on the connection.
  Courier courier;
  wire::VariantArray current;
  const wire::VariantArray* page = &first_;
  for (;;) {
    if (more_) courier.Send(ask_next_());
    write_page((*page)[wire::kLinesItem]);
    if (!more_) return;
    // Waited for as a server call is: the window is kept drawn meanwhile.
    tk::Application().Dialogs().RunBlocking([&] { current = courier.Take(); });
    if (took_) took_(current);
    more_ = More(current);
    page = &current;
  }
}
