/*
 * Writes a whole number with a dot before each group of three digits counted from the right,
 * keeping the minus sign in front.
 */
#include "lib/text/thousands.h"

namespace text {

std::string Thousands(long long n) {
  const std::string digits = std::to_string(n);
  const std::size_t sign = n < 0 ? 1 : 0;
  std::string out = digits.substr(0, sign);
  for (std::size_t i = sign; i < digits.size(); ++i) {
    if (i > sign && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

}  // namespace text
