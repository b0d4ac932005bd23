/*
 * Gives the Portuguese severity word, and turns a finding's text into UTF-8 by keeping valid UTF-8
 * as it is and reading anything else as Latin-1.
 */
#include "lib/checking/finding_words.h"

#include "lib/text/utf8.h"
#include "lib/wire/latin1.h"

namespace checking {

std::string SeverityWord(layout::Severity severity) {
  return severity == layout::Severity::Error ? "erro" : "aviso";
}

std::string ReadableText(const std::string& text) {
  if (text::utf8::IsValid(text)) return text;
  return wire::Latin1ToUtf8(text);
}

}  // namespace checking
