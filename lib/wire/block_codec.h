#pragma once
// Lines packed into one text: joined by LF, deflated, and written in base64,
// so that a block of lines is small and travels in any database's text
// column and in a JSON string alike.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

std::string Base64Encode(const std::string& bytes);
// Throws std::invalid_argument for text that is not base64.
std::string Base64Decode(const std::string& text);

// Lines must hold no LF (register lines never do).
std::string PackLines(const std::vector<std::string>& lines);
// The same from the lines already joined, each ended by LF.
std::string PackJoinedLines(const std::string& text);
// Calls `line` with each line of `text` (lines each ended by LF), in order
// and in place, for as long as it returns true. Throws std::invalid_argument
// when the text does not end with LF: its last line was cut.
template <typename F>
void ForEachLine(std::string_view text, F&& line) {
  if (!text.empty() && text.back() != '\n')
    throw std::invalid_argument("a block of lines does not end with a line feed");
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    if (!line(text.substr(start, end - start))) return;
    start = end + 1;
  }
}

// Throws std::invalid_argument for a block that was not packed by PackLines.
std::vector<std::string> UnpackLines(const std::string& block);
// The lines of a block joined, each ended by LF (the text packed).
std::string UnpackJoinedLines(const std::string& block);

// Makes the block that PackJoinedLines makes of a whole text from the text
// given a slice at a time, and appends it to `out` as it goes: a page of
// lines is megabytes, and neither its joined text nor its deflated bytes
// are ever held whole (each copy of that size cost the server more than
// compressing it).
class JoinedLinesPacker {
 public:
  // `length`: the size of the whole text, known before its first slice.
  JoinedLinesPacker(std::string& out, std::uint64_t length);
  // A text whose length is known only at its end: its deflated bytes (a
  // fraction of it) are held and written to `out` by Finish.
  explicit JoinedLinesPacker(std::string& out);
  ~JoinedLinesPacker();
  JoinedLinesPacker(const JoinedLinesPacker&) = delete;
  JoinedLinesPacker& operator=(const JoinedLinesPacker&) = delete;
  void Add(std::string_view slice);
  // Throws std::invalid_argument when the slices did not add up to the
  // length announced or the text does not end with LF.
  void Finish();

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

}  // namespace wire
