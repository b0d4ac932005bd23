#pragma once
// Whether a file can be a magnetic file at all, at a glance, before it is
// checked line by line: a user who picks the wrong file (a zip, a PDF, an
// empty file) is told so instead of reading a finding for every line.
#include <string>

namespace checking {

// Why the file at `path` is no magnetic file (in Portuguese, without a
// final stop), or empty when it may be one: it is empty, or its first
// 64 KiB are not text (a byte below 0x20 other than CR, LF or TAB).
// Throws std::runtime_error when the file cannot be read.
std::string NotMagneticFile(const std::string& path);

}  // namespace checking
