#pragma once
// The lines of a register group built while an earlier group is still being
// written: packed in blocks into an unnamed temporary file, so that a group
// that waits its turn costs disk, never memory, however large it is. The
// blocks can be read while the group still writes them: the group whose
// turn it is goes on to the file as it is built.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "server/builder/line_sink.h"

namespace server {

class LineSpool : public BlockSink {
 public:
  // Throws std::runtime_error when no temporary file can be made.
  LineSpool();
  ~LineSpool() override;
  LineSpool(const LineSpool&) = delete;
  LineSpool& operator=(const LineSpool&) = delete;

  // The writer is done: the lines still gathered are stored, and Follow
  // returns once it has handed them on. Throws std::runtime_error when the
  // temporary file fails; the spool is sealed all the same.
  void Close();
  // Seals the spool without storing anything more (the writer failed).
  void Seal();
  // Hands every line taken, in order, on to `sink` as the blocks it holds,
  // waiting for the blocks still to come until the spool is sealed; on
  // another thread than the writer's. Throws std::runtime_error when the
  // temporary file fails.
  void Follow(LineSink& sink);

 private:
  void Store(std::int64_t lines, const std::string& packed) override;
  int fd_ = -1;
  std::mutex mutex_;
  std::condition_variable grown_;
  std::uint64_t written_ = 0;  // bytes of whole blocks in the file
  bool sealed_ = false;
};

}  // namespace server
