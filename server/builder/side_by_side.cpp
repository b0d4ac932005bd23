#include "server/builder/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "server/builder/line_spool.h"

namespace server {
namespace {

// Thrown inside a part that no longer matters: an earlier one failed.
struct Abandoned {};

struct Output {
  std::unique_ptr<LineSpool> spool;
  std::exception_ptr error;
  bool done = false;
};

class Run {
 public:
  Run(const std::vector<FilePart>& parts, std::size_t threads, const std::function<void()>& stopping)
      : parts_(parts), outputs_(parts.size()), threads_(threads), stopping_(stopping) {}

  // A thread has its snapshot, or will take no part.
  void Ready() {
    {
      const std::lock_guard lock(mutex_);
      ++ready_;
    }
    changed_.notify_all();
  }

  // Takes parts in order until none is left; called by every thread of
  // the `threads` the run has, once each has taken its snapshot.
  void Work(sql::Session& session) {
    // Every part a thread takes reads one snapshot, and every thread takes
    // it before the first lines are stored: the parts agree with each
    // other, and on SQLite (the log folded into the database just before)
    // no page read searches the log, where a snapshot taken later searched
    // the log the stored lines keep growing for each page it read (a
    // quarter of a 5M-line build, measured with perf). A session that
    // cannot start one reads without it: its parts' own statements then
    // fail with the words that say why.
    std::optional<sql::Transaction> snapshot;
    try {
      snapshot.emplace(session, sql::Transaction::Intent::Snapshot);
    } catch (...) {
    }
    Ready();
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return ready_ == threads_; });
    }
    for (std::size_t i; (i = next_++) < parts_.size();) {
      Output& output = outputs_[i];
      LineSpool* spool = nullptr;
      try {
        if (i > failed_at_) throw Abandoned{};
        {
          const std::lock_guard lock(mutex_);
          output.spool = std::make_unique<LineSpool>();
          spool = output.spool.get();
        }
        changed_.notify_all();
        Guarded sink(*this, i, *spool);
        parts_[i](session, sink);
        spool->Close();
      } catch (const Abandoned&) {
      } catch (...) {
        output.error = std::current_exception();
        Fail(i);
      }
      if (spool) spool->Seal();
      {
        const std::lock_guard lock(mutex_);
        output.done = true;
      }
      changed_.notify_all();
    }
    // Only read: ending it cannot lose anything, and a thread must not
    // throw.
    try {
      if (snapshot) snapshot->Commit();
    } catch (...) {
    }
  }

  // Hands the parts on in order: each as it is built once its turn has
  // come, so that the first lines of the file go on before its first part
  // ends.
  void Deliver(LineSink& out) {
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      Output& output = outputs_[i];
      LineSpool* spool = nullptr;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return output.spool || output.done; });
        spool = output.spool.get();
      }
      if (spool) spool->Follow(out);
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return output.done; });
      }
      if (output.error) std::rethrow_exception(output.error);
      output.spool.reset();
    }
  }

  // No part is wanted any more: the delivery itself failed.
  void Stop() {
    stopped_ = true;
    Stopping();
  }

  // No part after `i` is wanted any more.
  void Fail(std::size_t i) {
    std::size_t current = failed_at_.load();
    while (i < current && !failed_at_.compare_exchange_weak(current, i)) {
    }
    Stopping();
  }

 private:
  void Stopping() {
    if (!stopping_) return;
    try {
      stopping_();
    } catch (...) {
      // Only a signal to the parts: the failure itself is what matters.
    }
  }

  // The lines of part `index`, which stops as soon as an earlier part fails.
  class Guarded : public LineSink {
   public:
    Guarded(Run& run, std::size_t index, LineSink& out) : run_(run), index_(index), out_(out) {}
    void Line(const std::string& line) override {
      Check();
      out_.Line(line);
    }
    void Block(std::int64_t lines, const std::string& packed) override {
      Check();
      out_.Block(lines, packed);
    }

   private:
    void Check() const {
      if (index_ > run_.failed_at_.load(std::memory_order_relaxed) ||
          run_.stopped_.load(std::memory_order_relaxed))
        throw Abandoned{};
    }
    Run& run_;
    const std::size_t index_;
    LineSink& out_;
  };

  const std::vector<FilePart>& parts_;
  std::vector<Output> outputs_;
  const std::size_t threads_;
  const std::function<void()>& stopping_;
  std::size_t ready_ = 0;  // threads that have their snapshot or have none to run
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> failed_at_{static_cast<std::size_t>(-1)};
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace

void RunSideBySide(const std::vector<FilePart>& parts, sql::Session& session,
                   const SessionSource& more_sessions, int threads, LineSink& out,
                   const std::function<void()>& stopping) {
  const std::size_t count =
      std::min(parts.size(), static_cast<std::size_t>(std::max(1, more_sessions ? threads : 1)));
  Run run(parts, count, stopping);
  // What other sessions wrote so far goes into the database's file once,
  // before the threads take their snapshots.
  session.Checkpoint();
  std::vector<std::jthread> workers;
  try {
    workers.emplace_back([&] { run.Work(session); });
    for (std::size_t t = 1; t < count; ++t) {
      workers.emplace_back([&] {
        bool worked = false;
        try {
          more_sessions([&](sql::Session& own) {
            worked = true;
            run.Work(own);
          });
        } catch (...) {
          // No session to lend: the other threads take the parts.
        }
        if (!worked) run.Ready();
      });
    }
    run.Deliver(out);
  } catch (...) {
    // Whatever stopped the delivery (a cancelled export among others),
    // nothing more is wanted, not even the rest of the part being written.
    run.Stop();
    throw;
  }
}

}  // namespace server
