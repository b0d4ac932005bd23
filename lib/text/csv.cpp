/*
 * Writes tables as semicolon-separated CSV with a UTF-8 byte order mark and CR LF line ends, and
 * reads lines of such a file back. CsvText hands each field to Field, which quotes it only when
 * needed. Reading takes two steps: CsvLine strips the CR and a leading byte order mark, then
 * CsvFields splits and unquotes.
 */
#include "lib/text/csv.h"

namespace text {
namespace {

void Field(std::string& out, const std::string& text) {
  // Quoted for a semicolon, a quote, CR or LF, or a blank at either end; an empty field is written
  // as nothing.
  const bool quoted = text.find_first_of(";\"\r\n") != std::string::npos ||
                      (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quoted) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    // A quote inside is doubled: a"b is written "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string CsvText(const std::vector<std::vector<std::string>>& rows) {
  std::string out = "\xEF\xBB\xBF";
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += ';';
      Field(out, row[i]);
    }
    out += "\r\n";
  }
  return out;
}

std::vector<std::string> CsvFields(const std::string& line, char separator) {
  // Starts with one empty field, so an empty line gives one field and n separators give n + 1.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == separator) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  for (std::string& field : fields) {
    // For an all-blank field, find_first_not_of gives npos and this erase takes everything; on the
    // next line npos + 1 wraps to 0.
    field.erase(0, field.find_first_not_of(" \t"));
    field.erase(field.find_last_not_of(" \t") + 1);
  }
  return fields;
}

std::string CsvLine(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
  return line;
}

}  // namespace text
