#pragma once
// One file a browser's user checks on the server, on a thread of its own:
// its progress while it runs, its findings grouped by rule once done, and
// any of its lines read again for the user (the file stays while the check
// is kept: an upload's temporary file is held by `keep`).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lib/checking/check_job.h"

namespace server::web {

class FileCheck {
 public:
  // `finished` runs once, on the check's thread, when the check ends.
  FileCheck(std::string name, std::string path, std::shared_ptr<const void> keep,
            std::function<void()> finished);
  // Stops the check if it runs, and waits for it (within one block).
  ~FileCheck() = default;
  FileCheck(const FileCheck&) = delete;
  FileCheck& operator=(const FileCheck&) = delete;

  // The name the user knows the file by.
  const std::string& name() const { return name_; }
  std::uint64_t BytesRead() const { return job_->BytesRead(); }
  std::uint64_t FileSize() const { return job_->FileSize(); }
  // The outcome once the check ended; null while it runs.
  std::shared_ptr<const checking::CheckOutcome> Outcome() const;
  // A line of the file (1-based), once the check ended.
  std::optional<std::string> Line(long number) const;

 private:
  std::string name_;
  std::shared_ptr<const void> keep_;
  mutable std::mutex mutex_;
  std::shared_ptr<const checking::CheckOutcome> outcome_;
  // Last: its thread ends before the members it writes go.
  std::unique_ptr<checking::CheckJob> job_;
};

}  // namespace server::web
