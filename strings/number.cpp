// VAL: the decimal number at the start of a string value.

#include <limits>

#include "byte_class.h"
#include "multab.h"

int32_t VAL(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && multab_strings::IsSpace(static_cast<unsigned char>(s[i]))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Accumulated as a negative number, whose range is one larger, so that
  // -2147483648 itself needs no special case.
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    value = value * 10 - (s[i] - '0');
    if (value < kMin) {
      value = kMin - 1;  // saturated; stays below the range however many digits follow
    }
  }
  if (negative) return static_cast<int32_t>(value < kMin ? kMin : value);
  return static_cast<int32_t>(-value > kMax ? kMax : -value);
}
