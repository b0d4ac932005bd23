/*
 * Lines given one at a time are appended to a buffer, each ended by LF, and every kLinesPerBlock
 * of them are packed into one stored block. A block given already packed first flushes the buffer,
 * so the file keeps its order.
 */
#include "server/builder/line_sink.h"

#include <stdexcept>

#include "lib/wire/block_codec.h"

namespace server {

BlockSink::BlockSink() { pending_.reserve(kLinesPerBlock * 130); }

void BlockSink::Line(const std::string& line) {
  // A line feed inside a line would make two lines once the buffer is joined.
  if (line.find('\n') != std::string::npos) throw std::invalid_argument("a line holds a line feed");
  pending_ += line;
  pending_ += '\n';
  if (++pending_lines_ == kLinesPerBlock) FlushLines();
}

void BlockSink::Block(std::int64_t lines, const std::string& packed) {
  // The lines taken before the block come before it.
  FlushLines();
  if (lines > 0) Store(lines, packed);
}

void BlockSink::FlushLines() {
  if (pending_lines_ == 0) return;
  const std::string packed = wire::PackJoinedLines(pending_);
  const auto lines = static_cast<std::int64_t>(pending_lines_);
  pending_.clear();
  pending_lines_ = 0;
  Store(lines, packed);
}

}  // namespace server
