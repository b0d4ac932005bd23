#include "server/web/file_check.h"

namespace server::web {

FileCheck::FileCheck(std::string name, std::string path, std::shared_ptr<const void> keep,
                     std::function<void()> finished)
    : name_(std::move(name)), keep_(std::move(keep)) {
  job_ = std::make_unique<checking::CheckJob>(
      std::move(path),
      [this, finished = std::move(finished)](std::shared_ptr<const checking::CheckOutcome> done) {
        {
          std::lock_guard lock(mutex_);
          outcome_ = std::move(done);
        }
        finished();
      });
}

std::shared_ptr<const checking::CheckOutcome> FileCheck::Outcome() const {
  std::lock_guard lock(mutex_);
  return outcome_;
}

std::optional<std::string> FileCheck::Line(long number) const {
  const auto outcome = Outcome();
  if (!outcome || outcome->kind != checking::CheckOutcome::Kind::Checked) return std::nullopt;
  return outcome->lines.Line(outcome->path, number);
}

}  // namespace server::web
