// VAL: the decimal number at the start of a string value.

#include <limits>

#include "byte_class.h"
#include "multab.h"
#include "words.h"

int32_t VAL(std::string_view s) {
  const char* p = s.data();
  const char* const end = p + s.size();
  while (p < end && multab_strings::IsSpace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // The first eight digits at once, by word operations: a number's length
  // then costs no branch that the CPU has to guess.
  const auto n = static_cast<size_t>(end - p);
  const multab_strings::LeadingDigits first =
      multab_strings::LeadingDigitsIn(multab_strings::LoadUpTo8LowFirst(p, n < 8 ? n : 8));
  // Accumulated as a negative number, whose range is one larger, so that
  // -2147483648 itself needs no special case.
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  int64_t value = -static_cast<int64_t>(first.value);
  if (first.count == 8) {
    for (p += 8; p < end && *p >= '0' && *p <= '9'; ++p) {
      value = value * 10 - (*p - '0');
      if (value < kMin) {
        value = kMin - 1;  // saturated; stays below the range however many digits follow
      }
    }
  }
  if (negative) return static_cast<int32_t>(value < kMin ? kMin : value);
  return static_cast<int32_t>(-value > kMax ? kMax : -value);
}
