/*
 * Turns values into the fixed-width fields of the magnetic file. EncodeText reduces UTF-8 to one
 * byte per character, and AppendX cuts and blank-fills the result. AppendN has two forms: one
 * keeps only the digits of a code, the other writes a whole number. Both zero-fill on the left and
 * throw FieldOverflow before appending anything. X, N and DateField wrap these functions into
 * fresh strings.
 */
#include "server/builder/field_format.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "lib/text/utf8.h"
#include "lib/wire/latin1.h"

namespace server {
namespace {

// ASCII forms of the ISO-8859-1 letters and signs from U+00C0 up.
const char* const kAsciiFromC0[64] = {
    "A", "A", "A", "A", "A", "A", "A", "C", "E", "E", "E", "E", "I", "I", "I", "I",  // C0-CF
    "D", "N", "O", "O", "O", "O", "O", "x", "O", "U", "U", "U", "U", "Y", "T", "s",  // D0-DF
    "a", "a", "a", "a", "a", "a", "a", "c", "e", "e", "e", "e", "i", "i", "i", "i",  // E0-EF
    "o", "n", "o", "o", "o", "o", "o", "/", "o", "u", "u", "u", "u", "y", "t", "y",  // F0-FF
};

// ASCII forms of the signs between U+00A0 and U+00BF, and of the
// typographic punctuation that text pasted from office programs carries.
const char* AsciiLookAlike(char32_t cp) {
  // Only reached when the earlier branches in EncodeText did not apply. In Latin1 mode the signs
  // from U+00A0 to U+00BF are already kept as bytes, so these cases change them only in Ascii
  // mode.
  switch (cp) {
    case 0xA0: return " ";
    case 0xAA: return "a";
    case 0xB0:
    case 0xBA: return "o";
    case 0xAB:
    case 0xBB:
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x201F:
    case 0x2033: return "\"";
    case 0xB4:
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x2032: return "'";
    case 0xAD:
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2212: return "-";
    case 0xB7:
    case 0x2022: return ".";
    case 0x2026: return "...";
    case 0xB9: return "1";
    case 0xB2: return "2";
    case 0xB3: return "3";
    case 0x2002:
    case 0x2003:
    case 0x2009:
    case 0x202F: return " ";
    default: return nullptr;
  }
}

}  // namespace

std::string EncodeText(const std::string& utf8, TextEncoding encoding) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = text::utf8::Next(utf8, i);
    // C0 and C1 control characters come before every other test, so a tab or newline can never
    // reach the output.
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      out += ' ';  // a line break or a control byte inside a value would break the line
    } else if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp >= 0xA0 && cp <= 0xFF && encoding == TextEncoding::Latin1) {
      out += static_cast<char>(cp);
    } else if (cp >= 0xC0 && cp <= 0xFF) {
      out += kAsciiFromC0[cp - 0xC0];
    } else if (const char* look_alike = AsciiLookAlike(cp)) {
      out += look_alike;
    } else {
      // Any character with no form in the encoding and no look-alike takes one blank, so it still
      // uses one position.
      out += ' ';
    }
  }
  return out;
}

void AppendX(std::string& out, const std::string& utf8, std::size_t width, TextEncoding encoding) {
  const std::size_t start = out.size();
  // Most values are printable ASCII, which every encoding keeps as it is.
  const bool printable = std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  // The shortcut copies the input as it is. Any byte of 0x80 or above (a signed negative char)
  // sends the value through EncodeText.
  if (printable) {
    out.append(utf8, 0, std::min(width, utf8.size()));
  } else {
    const std::string text = EncodeText(utf8, encoding);
    out.append(text, 0, std::min(width, text.size()));
  }
  // Fills up to exactly `width` bytes after the cut. For example, "Café" at width 6 in Ascii mode
  // becomes "Cafe" followed by two blanks.
  out.append(width - (out.size() - start), ' ');
}

std::string X(const std::string& utf8, std::size_t width, TextEncoding encoding) {
  std::string text;
  AppendX(text, utf8, width, encoding);
  return text;
}

void AppendN(std::string& out, const std::string& value, std::size_t width, bool keep_last) {
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  // Only digits count towards the width; dots, dashes and slashes are dropped. For example,
  // "12.345-6" at width 8 becomes "00123456".
  const auto count = static_cast<std::size_t>(std::count_if(value.begin(), value.end(), digit));
  if (count > width && !keep_last)
    throw FieldOverflow("'" + value + "' não cabe em " + std::to_string(width) + " posições");
  // With keep_last, the leading surplus digits are skipped. For example, "1234567" at width 6
  // skips one digit and gives "234567", with no zero fill.
  std::size_t skip = count > width ? count - width : 0;
  out.append(width - (count - skip), '0');
  for (char c : value) {
    if (!digit(c)) continue;
    if (skip) {
      --skip;
    } else {
      out += c;
    }
  }
}

std::string N(const std::string& value, std::size_t width, bool keep_last) {
  std::string text;
  AppendN(text, value, width, keep_last);
  return text;
}

void AppendN(std::string& out, std::int64_t value, std::size_t width, const char* field) {
  char digits[24];
  const auto length =
      static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  // The length is checked before anything is appended, so a refused value leaves `out` untouched.
  // For example, 1234 at width 6 gives "001234", while any negative value is refused whatever its
  // width.
  if (value < 0 || length > width) {
    throw FieldOverflow(std::string(*field ? field : "um campo numérico") + " não comporta o valor " +
                        std::string(digits, length) +
                        (value < 0 ? " (negativo)" : " (" + std::to_string(width) + " posições)"));
  }
  out.append(width - length, '0');
  out.append(digits, length);
}

std::string N(std::int64_t value, std::size_t width, const char* field) {
  std::string text;
  AppendN(text, value, width, field);
  return text;
}

std::string DateField(const std::string& iso_date) {
  if (iso_date.size() < 10) throw FieldOverflow("'" + iso_date + "' não é uma data");
  // Takes characters 0–3, 5–6 and 8–9, so "AAAA-MM-DD" becomes "AAAAMMDD". A shorter string is
  // refused before any substr call could go out of range.
  return N(iso_date.substr(0, 4) + iso_date.substr(5, 2) + iso_date.substr(8, 2), 8);
}

}  // namespace server
