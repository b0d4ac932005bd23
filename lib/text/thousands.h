#pragma once
// Whole numbers as a Brazilian reader writes them: the thousands separated
// by dots ("1.142.384").
#include <string>

namespace text {

// 1142384 -> "1.142.384"; -1500 -> "-1.500".
std::string Thousands(long long n);

}  // namespace text
