#include "lib/text/json_string.h"

#include <stdexcept>

#include "lib/text/utf8.h"

namespace text {
namespace {

// High nibble first: 0x1F gives "1f" with kLower.
void AppendHex(std::string& out, unsigned char c, const char* digits) {
  out += digits[c >> 4];
  out += digits[c & 0xF];
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text, NonUtf8 bytes) {
  static const char kLower[] = "0123456789abcdef";
  static const char kUpper[] = "0123456789ABCDEF";
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += "\\u00";
      AppendHex(out, c, kLower);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const std::size_t n = utf8::SequenceLength(text, i); n > 0) {
      out.append(text, i, n);
      i += n - 1;
    } else if (bytes == NonUtf8::ShowAsHex) {
      // Two backslashes, so the JSON text decodes to the four characters \xHH.
      out += "\\\\x";
      AppendHex(out, c, kUpper);
    } else if (bytes == NonUtf8::ReadAsLatin1) {
      out += "\\u00";
      AppendHex(out, c, kLower);
    } else {
      throw std::runtime_error("cannot encode the message: a text is not valid UTF-8");
    }
  }
  out += '"';
}

}  // namespace text
