#include "host/qt/check/check_words.h"

#include "lib/text/thousands.h"
#include "lib/text/utf8.h"

namespace qtfront {

QString Thousands(long long n) { return QString::fromStdString(text::Thousands(n)); }

QString CheckSummary(const layout::Report& report) { return QString::fromStdString(layout::Summary(report)); }

QString SeverityWord(layout::Severity severity) {
  return severity == layout::Severity::Error ? "erro" : "aviso";
}

QString FileText(const std::string& text) {
  // The positions of a line are bytes: a file that is not UTF-8 throughout
  // is read one character per byte.
  if (text::utf8::IsValid(text)) return QString::fromStdString(text);
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace qtfront
