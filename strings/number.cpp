// VAL, the decimal number at the start of a string value, and the numbers
// as text: STR$, HEX$ and OCT$.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>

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

namespace {

// "-" or a space, then what std::to_chars writes for the magnitude.
template <typename Number>
std::string SignedDecimal(bool negative, Number magnitude) {
  char text[64];
  text[0] = negative ? '-' : ' ';
  const std::to_chars_result end = std::to_chars(text + 1, text + sizeof text, magnitude);
  return std::string(text, end.ptr);
}

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
// libc++ before 14 (Emscripten's, in Debian 12) has std::to_chars of
// integers only: a real's shortest text comes from printf and strtod, laid
// out as std::to_chars lays it out.

template <typename Real>
bool ReadsBack(const std::string& text, Real x) {
  if constexpr (std::is_same_v<Real, float>) {
    return std::strtof(text.c_str(), nullptr) == x;
  } else {
    return std::strtod(text.c_str(), nullptr) == x;
  }
}

// printf's "d.ddde+x": its digits without the point, and the power of ten
// of the first.
struct Decimal {
  std::string digits;
  int exponent;
};

Decimal Parsed(const std::string& text) {
  const size_t e = text.find('e');
  Decimal d{text.substr(0, e), std::atoi(text.c_str() + e + 1)};
  if (d.digits.size() > 1) d.digits.erase(1, 1);
  return d;
}

std::string Scientific(const Decimal& d, bool short_exponent = false) {
  const int e = d.exponent < 0 ? -d.exponent : d.exponent;
  return d.digits.substr(0, 1) + (d.digits.size() > 1 ? "." + d.digits.substr(1) : "") + "e" +
         (d.exponent < 0 ? "-" : "+") + (e < 10 && short_exponent ? "0" : "") + std::to_string(e);
}

// The decimal of as many digits one unit of the last above (by 1) or below
// (-1): where x is a power of two, the gap below it is half the gap above,
// and printf's nearest decimal may lie outside what reads back as x while
// a neighbour lies inside.
Decimal Neighbour(Decimal d, int by) {
  size_t i = d.digits.size();
  while (i > 0 && d.digits[i - 1] == (by > 0 ? '9' : '0')) d.digits[--i] = by > 0 ? '0' : '9';
  if (i == 0) {
    d.digits[0] = by > 0 ? '1' : '9';
    d.exponent += by;
  } else {
    d.digits[i - 1] = static_cast<char>(d.digits[i - 1] + by);
  }
  return d;
}

template <typename Real>
std::string ShortestDecimal(Real x) {
  Decimal found;
  for (int precision = 0;; ++precision) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", precision, static_cast<double>(x));
    const Decimal nearest = Parsed(text);
    const int toward = std::strtod(text, nullptr) < x ? 1 : -1;
    const Decimal tried[] = {nearest, Neighbour(nearest, toward), Neighbour(nearest, -toward)};
    for (const Decimal& d : tried) {
      if (ReadsBack(Scientific(d), x)) {
        found = d;
        break;
      }
    }
    if (!found.digits.empty()) break;
  }
  const int n = static_cast<int>(found.digits.size()), e = found.exponent;
  std::string fixed;
  if (e < 0) {
    fixed = "0." + std::string(static_cast<size_t>(-e - 1), '0') + found.digits;
  } else if (e + 1 >= n) {
    char whole[400];  // a whole number in its exact digits, as std::to_chars writes it
    std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(x));
    fixed = whole;
  } else {
    fixed = found.digits.substr(0, static_cast<size_t>(e + 1)) + "." +
            found.digits.substr(static_cast<size_t>(e + 1));
  }
  const std::string scientific = Scientific(found, true);
  return fixed.size() <= scientific.size() ? fixed : scientific;
}

template <typename Real>
std::string SignedReal(bool negative, Real magnitude) {
  return (negative ? "-" : " ") + ShortestDecimal(magnitude);
}
#else
template <typename Real>
std::string SignedReal(bool negative, Real magnitude) {
  return SignedDecimal(negative, magnitude);
}
#endif

// `bits` in the base 2^shift, capital letters, without leading zeros.
std::string PowerOfTwoDigits(uint64_t bits, unsigned shift) {
  char text[64];
  char* const end = text + sizeof text;
  char* p = end;
  const uint64_t mask = (uint64_t{1} << shift) - 1;
  do {
    *--p = "0123456789ABCDEF"[bits & mask];
    bits >>= shift;
  } while (bits != 0);
  return std::string(p, end);
}

template <typename Real>
std::string RealText(Real x) {
  if (std::isnan(x)) return " nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : " inf";
  // BASIC has no negative zero.
  if (x == 0) return " 0";
  return SignedReal(std::signbit(x), std::fabs(x));
}

}  // namespace

std::string multab_detail::SignedText(int64_t n) {
  // The magnitude in unsigned arithmetic, where INT64_MIN's has room.
  const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  return SignedDecimal(n < 0, magnitude);
}

std::string multab_detail::UnsignedText(uint64_t n) { return SignedDecimal(false, n); }

std::string multab_detail::HexText(uint64_t bits) { return PowerOfTwoDigits(bits, 4); }

std::string multab_detail::OctText(uint64_t bits) { return PowerOfTwoDigits(bits, 3); }

std::string STR$(double x) { return RealText(x); }

std::string STR$(float x) { return RealText(x); }
