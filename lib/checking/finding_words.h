#pragma once
// The words a finding is shown with, wherever it is shown (the desktop's
// check window, the browser's check page, their CSV files).
#include <string>

#include "lib/layout/rule_book.h"

namespace checking {

// "erro" or "aviso".
std::string SeverityWord(layout::Severity severity);
// A file's text (or the checker's words quoting it) as UTF-8: as it is when
// it is UTF-8 throughout, otherwise read as ISO-8859-1, one character per
// byte, so that a line's positions stay its bytes'.
std::string ReadableText(const std::string& text);

}  // namespace checking
