/*
 * Turns the text and checking libraries' words into QStrings for the check window, each through
 * QString::fromStdString, which reads the bytes as UTF-8.
 */
#include "host/qt/check/check_words.h"

#include "lib/checking/finding_words.h"
#include "lib/text/thousands.h"

namespace qtfront {

QString Thousands(long long n) { return QString::fromStdString(text::Thousands(n)); }

QString CheckSummary(const layout::Report& report) { return QString::fromStdString(layout::Summary(report)); }

QString SeverityWord(layout::Severity severity) {
  return QString::fromStdString(checking::SeverityWord(severity));
}

QString FileText(const std::string& text) { return QString::fromStdString(checking::ReadableText(text)); }

}  // namespace qtfront
