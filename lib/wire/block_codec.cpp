#include "lib/wire/block_codec.h"

#include <libdeflate.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace wire {
namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Appends `n` bytes from `data` to `out` in base64 and says how many it took:
// all of them when `all`, else the whole groups of three, the one or two
// bytes left to go with the next.
std::size_t AppendBase64(std::string& out, const unsigned char* data, std::size_t n, bool all) {
  const std::size_t whole = all ? n : n / 3 * 3;
  const std::size_t start = out.size();
  out.resize(start + (whole + 2) / 3 * 4);
  char* to = out.data() + start;
  std::size_t i = 0;
  for (; i + 2 < whole; i += 3) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    *to++ = kAlphabet[(v >> 18) & 63];
    *to++ = kAlphabet[(v >> 12) & 63];
    *to++ = kAlphabet[(v >> 6) & 63];
    *to++ = kAlphabet[v & 63];
  }
  if (i < whole) {
    const unsigned v = (data[i] << 16) | (i + 1 < whole ? data[i + 1] << 8 : 0);
    *to++ = kAlphabet[(v >> 18) & 63];
    *to++ = kAlphabet[(v >> 12) & 63];
    *to++ = i + 1 < whole ? kAlphabet[(v >> 6) & 63] : '=';
    *to++ = '=';
  }
  return whole;
}

std::array<int, 256> DecodeTable() {
  std::array<int, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}

// A decompressor per thread, kept: inflating a block is a fraction of a
// millisecond.
struct Decompressor {
  Decompressor() : d(libdeflate_alloc_decompressor()) {
    if (!d) throw std::bad_alloc();
  }
  ~Decompressor() { libdeflate_free_decompressor(d); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  libdeflate_decompressor* d;
};

std::string Inflate(const std::string& bytes) {
  if (bytes.size() < 8) throw std::invalid_argument("a block of lines is too short");
  std::uint64_t length = 0;
  for (int i = 7; i >= 0; --i)
    length = (length << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  if (length > (std::uint64_t{1} << 31)) throw std::invalid_argument("a block of lines is too large");
  std::string out(static_cast<std::size_t>(length), '\0');
  static thread_local Decompressor decompressor;
  // The whole stream into a buffer of its exact size: anything else (a
  // shorter text, a damaged stream, bytes after it) is a damaged block.
  if (libdeflate_zlib_decompress(decompressor.d, bytes.data() + 8, bytes.size() - 8, out.data(), out.size(),
                                 nullptr) != LIBDEFLATE_SUCCESS) {
    throw std::invalid_argument("a block of lines is damaged");
  }
  return out;
}

}  // namespace

std::string Base64Encode(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  AppendBase64(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), true);
  return out;
}

std::string Base64Decode(const std::string& text) {
  static const std::array<int, 256> table = DecodeTable();
  if (text.size() % 4 != 0)
    throw std::invalid_argument("base64 text of a length that is not a multiple of 4");
  std::string out(text.size() / 4 * 3, '\0');
  char* to = out.data();
  const auto value = [&](std::size_t at) {
    const int v = table[static_cast<unsigned char>(text[at])];
    if (v < 0) throw std::invalid_argument("a character that is not base64");
    return static_cast<unsigned>(v);
  };
  // Every group but the last has four characters of the alphabet; the last
  // may end with one or two '='.
  const std::size_t last = text.empty() ? 0 : text.size() - 4;
  for (std::size_t i = 0; i < last; i += 4) {
    const unsigned n = (value(i) << 18) | (value(i + 1) << 12) | (value(i + 2) << 6) | value(i + 3);
    *to++ = static_cast<char>((n >> 16) & 0xFF);
    *to++ = static_cast<char>((n >> 8) & 0xFF);
    *to++ = static_cast<char>(n & 0xFF);
  }
  if (text.empty()) return out;
  const int pad = text[last + 3] != '=' ? 0 : text[last + 2] != '=' ? 1 : 2;
  unsigned n = (value(last) << 18) | (value(last + 1) << 12);
  if (pad < 2) n |= value(last + 2) << 6;
  if (pad < 1) n |= value(last + 3);
  *to++ = static_cast<char>((n >> 16) & 0xFF);
  if (pad < 2) *to++ = static_cast<char>((n >> 8) & 0xFF);
  if (pad < 1) *to++ = static_cast<char>(n & 0xFF);
  out.resize(static_cast<std::size_t>(to - out.data()));
  return out;
}

// Deflate streams kept for the next block packed on the same thread: a
// block of lines is packed in a fraction of a millisecond, and setting a
// stream up (a quarter of a megabyte, its hash table cleared) and freeing it
// again cost the server's build more than resetting one.
class DeflatePool {
 public:
  DeflatePool() = default;
  DeflatePool(const DeflatePool&) = delete;
  DeflatePool& operator=(const DeflatePool&) = delete;
  ~DeflatePool() {
    for (z_stream* z : kept_) End(z);
  }
  z_stream* Take() {
    while (!kept_.empty()) {
      z_stream* z = kept_.back();
      kept_.pop_back();
      if (deflateReset(z) == Z_OK) return z;
      End(z);
    }
    auto z = std::make_unique<z_stream>();
    if (deflateInit(z.get(), 1) != Z_OK) throw std::runtime_error("the lines could not be compressed");
    return z.release();
  }
  void Give(z_stream* z) {
    // Packers alive at once on one thread are few.
    if (kept_.size() < 4) {
      kept_.push_back(z);
    } else {
      End(z);
    }
  }

 private:
  static void End(z_stream* z) {
    deflateEnd(z);
    delete z;
  }
  std::vector<z_stream*> kept_;
};

thread_local DeflatePool deflate_pool;

// The block: the length of the text in 8 bytes, then the text deflated,
// all in base64; the length first, so that the block is inflated in one call
// into a buffer of the right size. Deflated slice by slice, and written each
// run of whole groups of three bytes in base64 at once, keeping the one or
// two bytes left for the next. When the length is not known ahead, the
// deflated bytes are held, the length put in front of them at the end, and
// all written then.
struct JoinedLinesPacker::Stream {
  std::string& out;
  std::optional<std::uint64_t> length;
  std::uint64_t taken = 0;
  char last = '\n';
  z_stream* z = nullptr;
  unsigned char buffer[1 << 16];
  std::size_t held = 0;  // bytes of `buffer` not yet written
  std::string deflated;  // without a length ahead: the bytes so far

  Stream(std::string& o, std::optional<std::uint64_t> n) : out(o), length(n) {
    z = deflate_pool.Take();
    for (int i = 0; i < 8; ++i)
      buffer[held++] = static_cast<unsigned char>((length.value_or(0) >> (8 * i)) & 0xFF);
  }
  ~Stream() { deflate_pool.Give(z); }

  void Write(bool all) {
    std::size_t written = held;
    if (length) {
      written = AppendBase64(out, buffer, held, all);
    } else {
      deflated.append(reinterpret_cast<const char*>(buffer), held);
    }
    std::memmove(buffer, buffer + written, held - written);
    held -= written;
  }

  void Deflate(std::string_view text, int flush) {
    z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z->avail_in = static_cast<uInt>(text.size());
    for (;;) {
      z->next_out = buffer + held;
      z->avail_out = static_cast<uInt>(sizeof buffer - held);
      const int result = deflate(z, flush);
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
        throw std::runtime_error("the lines could not be compressed");
      held = sizeof buffer - z->avail_out;
      if (result == Z_STREAM_END) return;
      if (flush != Z_FINISH && z->avail_in == 0 && z->avail_out != 0) return;
      Write(false);
    }
  }
};

JoinedLinesPacker::JoinedLinesPacker(std::string& out, std::uint64_t length)
    : stream_(std::make_unique<Stream>(out, length)) {}

JoinedLinesPacker::JoinedLinesPacker(std::string& out)
    : stream_(std::make_unique<Stream>(out, std::nullopt)) {}

JoinedLinesPacker::~JoinedLinesPacker() = default;

void JoinedLinesPacker::Add(std::string_view slice) {
  if (slice.empty()) return;
  stream_->taken += slice.size();
  if (stream_->length && stream_->taken > *stream_->length)
    throw std::invalid_argument("the lines are longer than announced");
  stream_->last = slice.back();
  while (slice.size() > 0) {
    // deflate takes at most 4 GiB a call.
    const std::string_view part = slice.substr(0, std::size_t{1} << 30);
    stream_->Deflate(part, Z_NO_FLUSH);
    slice.remove_prefix(part.size());
  }
}

void JoinedLinesPacker::Finish() {
  Stream& s = *stream_;
  if (s.length && s.taken != *s.length) throw std::invalid_argument("the lines are shorter than announced");
  if (s.last != '\n') throw std::invalid_argument("the last line has no line feed");
  s.Deflate({}, Z_FINISH);
  s.Write(true);
  if (s.length) return;
  for (int i = 0; i < 8; ++i) s.deflated[i] = static_cast<char>((s.taken >> (8 * i)) & 0xFF);
  AppendBase64(s.out, reinterpret_cast<const unsigned char*>(s.deflated.data()), s.deflated.size(), true);
}

std::string PackLines(const std::vector<std::string>& lines) {
  std::string text;
  std::size_t size = 0;
  for (const auto& l : lines) size += l.size() + 1;
  text.reserve(size);
  for (const auto& l : lines) {
    if (l.find('\n') != std::string::npos) throw std::invalid_argument("a line holds a line feed");
    text += l;
    text += '\n';
  }
  return PackJoinedLines(text);
}

std::string PackJoinedLines(const std::string& text) {
  std::string out;
  out.reserve(text.size() / 5 + 64);
  JoinedLinesPacker packer(out, text.size());
  packer.Add(text);
  packer.Finish();
  return out;
}

std::string UnpackJoinedLines(const std::string& block) {
  std::string text = Inflate(Base64Decode(block));
  if (!text.empty() && text.back() != '\n')
    throw std::invalid_argument("a block of lines does not end with a line feed");
  return text;
}

std::vector<std::string> UnpackLines(const std::string& block) {
  std::vector<std::string> lines;
  ForEachLine(UnpackJoinedLines(block), [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  return lines;
}

}  // namespace wire
