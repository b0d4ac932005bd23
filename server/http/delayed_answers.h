/*
 * Holds answers until their due time and sends them from one thread of its own. Answer sends a
 * zero or negative wait at once on the caller's thread, and otherwise queues the answer and wakes
 * that thread. The destructor sets stopping_ and joins the thread, so answers still queued at that
 * point are never sent.
 */
#pragma once
// Answers held back until their time, on a thread of their own: a refused
// login waits without holding a worker.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "server/http/http_front.h"

namespace server::http {

class DelayedAnswers {
 public:
  DelayedAnswers() : thread_([this] { Run(); }) {}
  ~DelayedAnswers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void Answer(const Respond& respond, Response response, std::chrono::milliseconds wait) {
    if (wait.count() <= 0) return respond(std::move(response));
    {
      std::lock_guard lock(mutex_);
      waiting_.push_back({std::chrono::steady_clock::now() + wait, respond, std::move(response)});
    }
    wake_.notify_all();
  }

 private:
  struct Waiting {
    std::chrono::steady_clock::time_point due;
    Respond respond;
    Response response;
  };
  // Finds the earliest due entry by a linear scan, then sleeps until that time or until Answer
  // adds an entry. The lock is released while respond runs, so Answer can queue more during a
  // send.
  void Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (waiting_.empty()) {
        wake_.wait(lock);
        continue;
      }
      auto first = std::min_element(waiting_.begin(), waiting_.end(),
                                    [](const Waiting& a, const Waiting& b) { return a.due < b.due; });
      if (std::chrono::steady_clock::now() < first->due) {
        wake_.wait_until(lock, first->due);
        continue;
      }
      Waiting due = std::move(*first);
      waiting_.erase(first);
      lock.unlock();
      due.respond(std::move(due.response));
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Waiting> waiting_;
  bool stopping_ = false;
  // Declared last: members are built in order, so the thread starts only after the mutex,
  // condition, list and flag it uses exist.
  std::thread thread_;
};

}  // namespace server::http
