/*
 * Parses what a browser sends outside events: cookie headers and URL-encoded form bodies, decoded
 * strictly and required to be UTF-8. Also makes and compares the random secrets that name
 * sessions, and escapes text put into HTML. One bad escape fails the whole body, so a caller gets
 * every field or none.
 */
#include "server/web/web_forms.h"

#include <sys/random.h>

#include <algorithm>
#include <stdexcept>

#include "lib/text/utf8.h"

namespace server::web {
namespace {

// -1 marks a character that is not a hex digit, which makes the escape broken.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%') {
      // A '%' needs two more characters, so "%4" at the end of the text fails.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  // UTF-8 is checked after decoding, so "%C3%A9" passes as one character while a lone "%C3" fails.
  if (!::text::utf8::IsValid(out)) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> CookieValue(const std::string& header, const std::string& name) {
  std::size_t at = 0;
  while (at < header.size()) {
    // The last pair has no ';', so end falls back to the header's length.
    const std::size_t end = std::min(header.find(';', at), header.size());
    std::string pair = header.substr(at, end - at);
    // Only leading spaces are stripped, and the value is returned as written; the first pair with
    // the name wins, so "a=1; b=2" gives "2" for b.
    pair.erase(0, pair.find_first_not_of(' '));
    const auto eq = pair.find('=');
    if (eq != std::string::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
    at = end + 1;
  }
  return std::nullopt;
}

std::optional<std::map<std::string, std::string>> FormFields(const std::string& body) {
  std::map<std::string, std::string> fields;
  std::size_t at = 0;
  // An empty body gives no fields; the "<=" lets a body ending in '&' read a final empty pair,
  // which is skipped because it has no name.
  while (at <= body.size() && !body.empty()) {
    const std::size_t end = std::min(body.find('&', at), body.size());
    const std::string pair = body.substr(at, end - at);
    const auto eq = pair.find('=');
    const auto name = Decoded(pair.substr(0, eq));
    // A pair without '=' gets an empty value; a repeated name keeps its last value.
    const auto value = Decoded(eq == std::string::npos ? std::string() : pair.substr(eq + 1));
    if (!name || !value) return std::nullopt;
    if (!name->empty()) fields[*name] = *value;
    at = end + 1;
  }
  return fields;
}

std::string NewSecret() {
  unsigned char bytes[32];
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked, so it is called until all 32 are filled.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) throw std::runtime_error("no random bytes for a session");
    got += static_cast<std::size_t>(n);
  }
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

bool SameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char differ = 0;
  // Every byte is visited and the differences are ORed together with no early return; only the
  // length is compared first.
  for (std::size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

std::string HtmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace server::web
