/*
 * One writer appends packed blocks, each behind a header, to an unlinked temporary file and
 * publishes each block by advancing written_ under the mutex. One follower waits on grown_, reads
 * every whole block up to that mark, and hands the blocks on to its sink. Close stores the lines
 * still gathered and then seals, while Seal alone only wakes the follower. The follower returns
 * once the spool is sealed and it has caught up. Positioned reads and writes let both threads
 * share the descriptor without a common file offset.
 */
#include "server/builder/line_spool.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace server {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("temporary file of the build: " + what + ": " + std::strerror(errno));
}

// A block on file: its line count and byte count, then its bytes.
struct BlockHeader {
  std::int64_t lines;
  std::uint64_t bytes;
};

void WriteAt(int fd, const void* data, std::size_t size, std::uint64_t at) {
  const char* from = static_cast<const char*>(data);
  while (size > 0) {
    // pwrite may write less than asked, so the loop goes on from where it stopped and retries when
    // interrupted.
    const ssize_t n = ::pwrite(fd, from, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("cannot write");
    from += n;
    size -= static_cast<std::size_t>(n);
    at += static_cast<std::uint64_t>(n);
  }
}

void ReadAt(int fd, void* data, std::size_t size, std::uint64_t at) {
  char* to = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::pread(fd, to, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("cannot read back");
    // Zero bytes means the file ends before the length written_ promised.
    if (n == 0) throw std::runtime_error("temporary file of the build: cut short");
    to += n;
    size -= static_cast<std::size_t>(n);
    at += static_cast<std::uint64_t>(n);
  }
}

}  // namespace

LineSpool::LineSpool() {
  std::string path = (std::filesystem::temp_directory_path() / "mag-server-build.XXXXXX").string();
  fd_ = ::mkstemp(path.data());
  if (fd_ < 0) Fail("cannot create " + path);
  // Unlinked at once: nothing is left behind whatever way the build ends.
  ::unlink(path.c_str());
}

LineSpool::~LineSpool() {
  if (fd_ >= 0) ::close(fd_);
}

void LineSpool::Store(std::int64_t lines, const std::string& packed) {
  // Only the writer appends: the bytes go in outside the lock, and the
  // reader sees them once `written_` counts them.
  std::uint64_t at = 0;
  {
    const std::lock_guard lock(mutex_);
    // Only the offset is taken under the lock; the slow writes below do not hold it.
    at = written_;
  }
  const BlockHeader header{lines, packed.size()};
  WriteAt(fd_, &header, sizeof header, at);
  WriteAt(fd_, packed.data(), packed.size(), at + sizeof header);
  {
    const std::lock_guard lock(mutex_);
    // The block is published only after both its header and its bytes are written, so the follower
    // never reads part of a block.
    written_ = at + sizeof header + packed.size();
  }
  grown_.notify_all();
}

void LineSpool::Close() {
  try {
    FlushLines();
  } catch (...) {
    Seal();
    throw;
  }
  Seal();
}

void LineSpool::Seal() {
  {
    const std::lock_guard lock(mutex_);
    sealed_ = true;
  }
  grown_.notify_all();
}

void LineSpool::Follow(LineSink& sink) {
  std::uint64_t read = 0;
  std::string packed;
  for (;;) {
    std::uint64_t end = 0;
    {
      std::unique_lock lock(mutex_);
      grown_.wait(lock, [&] { return written_ > read || sealed_; });
      // Woken by the seal with nothing new, which means every block has already been handed on.
      if (written_ == read) return;
      end = written_;
    }
    while (read < end) {
      BlockHeader header{};
      ReadAt(fd_, &header, sizeof header, read);
      // One buffer is reused for every block, so it grows only to the largest block read.
      packed.resize(header.bytes);
      ReadAt(fd_, packed.data(), packed.size(), read + sizeof header);
      read += sizeof header + header.bytes;
      sink.Block(header.lines, packed);
    }
  }
}

}  // namespace server
