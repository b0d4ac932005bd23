#pragma once
// A text as a JSON string, written straight into the output (a reply can
// carry 50,000 register lines: no JSON document is built in memory first).
// The one writer of JSON strings: the call replies and the checker's report.
#include <string>
#include <string_view>

namespace text {

// What becomes of bytes that are not UTF-8.
enum class NonUtf8 {
  Refuse,        // throws std::runtime_error: the reader could not take them
  ShowAsHex,     // written as the text \xHH, for a message that quotes them
  ReadAsLatin1,  // the character of the byte's code (a file's ISO-8859-1)
};

// Appends `text` to `out` between quotes, escaping quotes, backslashes and
// control characters (\u00hh); UTF-8 passes as it is.
void AppendJsonString(std::string& out, std::string_view text, NonUtf8 bytes);

}  // namespace text
