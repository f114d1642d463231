/*
 * Reworks strings byte by byte and turns numbers into text and back, with the C and C++ standard
 * libraries doing the searching, classifying and printing. The functions keep no state between
 * calls, so they can run in whatever order; those that take a string by value edit their own copy
 * and return it. StrDouble and StrFloat share one search for the shortest digits and differ in the
 * parser they hand it, which decides when a candidate is exact enough. Letter case and white space
 * follow the current C locale.
 */
#include "reference.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace multab_reference {

namespace {

// The cast matters: isspace is undefined for a negative value other than EOF, and a plain char
// from 0x80 up may be negative.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string Replace(std::string text, const std::string& search, const std::string& replacement) {
  if (search.empty()) return text;
  // Resuming after the inserted text keeps a replacement that contains the search from being
  // matched again: "a" to "aa" would otherwise never end.
  for (size_t p = text.find(search); p != std::string::npos;
       p = text.find(search, p + replacement.size())) {
    text.replace(p, search.size(), replacement);
  }
  return text;
}

int64_t Instr(const std::string& s, const std::string& t, uint64_t start) {
  // A start equal to the size passes this test and ends as -1. The 0 returned here is also the
  // result of a match at the first byte, so a caller can't tell them apart by the number alone.
  if (s.empty() || t.empty() || start > s.size()) return 0;
  size_t p = s.find(t, start);
  return p == std::string::npos ? -1 : static_cast<int64_t>(p);
}

int64_t InstrRev(const std::string& s, const std::string& t, int64_t start) {
  if (start < 0) return -1;
  // The start is the last position where a match may begin, not where it must end; one past the
  // end searches the whole string.
  size_t p = s.rfind(t, static_cast<size_t>(start));
  return p == std::string::npos ? -1 : static_cast<int64_t>(p);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  auto end_line = [&] {
    // One carriage return goes and earlier ones stay: "a\r\r\n" gives "a\r".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    line.clear();
  };
  for (char c : text) {
    if (c == '\n') {
      end_line();
    } else {
      line += c;
    }
  }
  // A text that ends in a line feed has had its last line pushed already. Testing the text rather
  // than `line` keeps a final lone "\r" as an empty line.
  if (!text.empty() && text.back() != '\n') end_line();
  return lines;
}

std::string Str(int64_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "% lld", static_cast<long long>(n));
  return text;
}

std::string StrUnsigned(uint64_t n) {
  char text[32];
  std::snprintf(text, sizeof text, " %llu", static_cast<unsigned long long>(n));
  return text;
}

namespace {

// A decimal of a few significant digits: digits[0].digits[1...] x 10^exponent.
struct Decimal {
  std::string digits;
  int exponent;
};

std::string Scientific(const Decimal& d) {
  return d.digits.substr(0, 1) + "." + d.digits.substr(1) + "e" + std::to_string(d.exponent);
}

// The next decimal of as many digits above `d` (by +1) or below it (-1).
Decimal Step(Decimal d, int by) {
  std::string& digits = d.digits;
  // Going up, trailing nines turn to zeros and the digit before them takes the carry: 1.99 becomes
  // 2.00. The count of digits stays the same.
  size_t i = digits.size();
  while (i > 0 && digits[i - 1] == (by > 0 ? '9' : '0')) digits[--i] = by > 0 ? '0' : '9';
  if (i == 0) {  // 9.99 -> 1.00 x 10 above, 1.00 -> 9.99 / 10 below
    digits[0] = by > 0 ? '1' : '9';
    d.exponent += by;
  } else {
    digits[i - 1] = static_cast<char>(digits[i - 1] + by);
  }
  return d;
}

// `x`'s fewest digits that `read_back` takes for it: at each count of
// digits, the decimal nearest to it ("%.*e"), else the nearer of its two
// neighbours that reads back. Then the shorter of the two layouts.
template <typename ReadBack>
std::string ShortestText(double x, ReadBack read_back) {
  // NaN and infinity must leave first, as their printed text has no exponent to split at, and NaN
  // equals nothing, so no candidate would ever read back.
  if (std::isnan(x)) return " nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : " inf";
  if (x == 0) return " 0";
  const double magnitude = std::fabs(x);
  Decimal shortest;
  // The loop needs no bound: enough digits (17 for a double) always read back.
  for (int precision = 0;; ++precision) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", precision, magnitude);
    const std::string all = text;  // d.ddde[+-]xx
    const size_t e = all.find('e');
    Decimal nearest{all.substr(0, e), std::atoi(all.c_str() + e + 1)};
    // The point is dropped so that the digits sit side by side for Step to carry through; at
    // precision 0 there is none.
    if (nearest.digits.size() > 1) nearest.digits.erase(1, 1);
    if (read_back(Scientific(nearest))) {
      shortest = nearest;
      break;
    }
    // The neighbour on `x`'s side of the rounded decimal is the nearer one, so it is tried first.
    // Neighbours matter at powers of two, where the values above can lie twice as far apart as
    // those below: the nearest decimal may miss on the narrow side while a farther one on the wide
    // side reads back.
    const int toward = std::strtod(Scientific(nearest).c_str(), nullptr) < magnitude ? 1 : -1;
    if (read_back(Scientific(Step(nearest, toward)))) {
      shortest = Step(nearest, toward);
      break;
    }
    if (read_back(Scientific(Step(nearest, -toward)))) {
      shortest = Step(nearest, -toward);
      break;
    }
  }
  const std::string& digits = shortest.digits;
  const int exponent = shortest.exponent;
  const int n = static_cast<int>(digits.size());
  std::string fixed;
  if (exponent < 0) {
    // 2.5e-3 has digits "25" and exponent -3, so two zeros go between: "0.0025".
    fixed = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else if (exponent + 1 >= n) {
    // A whole number in all its digits, as exact as they are as many.
    char whole[400];
    // Padding the shortest digits with zeros would give 1152921504606847000 for 2^60; this prints
    // 1152921504606846976. The largest double has 309 digits, which fits.
    std::snprintf(whole, sizeof whole, "%.0f", magnitude);
    fixed = whole;
  } else {
    // Digits "12345" with exponent 2 split after the third: "123.45".
    fixed = digits.substr(0, static_cast<size_t>(exponent + 1)) + "." +
            digits.substr(static_cast<size_t>(exponent + 1));
  }
  char power[16];
  std::snprintf(power, sizeof power, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  const std::string scientific =
      digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + power;
  // 10000 stays fixed, since "1e+04" is just as long, but 100000 becomes "1e+05". The sign is
  // added last because the search worked on the magnitude.
  return (x < 0 ? "-" : " ") + (fixed.size() <= scientific.size() ? fixed : scientific);
}

}  // namespace

std::string StrDouble(double x) {
  return ShortestText(x, [&](const std::string& text) {
    return std::strtod(text.c_str(), nullptr) == std::fabs(x);
  });
}

std::string StrFloat(float x) {
  return ShortestText(x, [&](const std::string& text) {
    // Parsing as float is what keeps the text short: 0.1f accepts "0.1", whereas strtod would
    // demand the digits of its widened value.
    return std::strtof(text.c_str(), nullptr) == std::fabs(x);
  });
}

std::string Hex(uint64_t bits) {
  char text[32];
  // A negative number of a narrower type must be made unsigned in its own width before the call,
  // or sign extension fills all 16 digits.
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(bits));
  return text;
}

std::string Oct(uint64_t bits) {
  char text[32];
  std::snprintf(text, sizeof text, "%llo", static_cast<unsigned long long>(bits));
  return text;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Mixed(std::string s) {
  bool in_word = false;
  for (char& ch : s) {
    int c = std::tolower(static_cast<unsigned char>(ch));
    // Punctuation includes the apostrophe, so "it's" becomes "It'S". A digit leaves the flag as it
    // is: "3rd" gives "3Rd" and "a1b" gives "A1b".
    if (std::isspace(c) || std::ispunct(c)) in_word = false;
    if (!in_word && std::isalpha(c)) {
      c = std::toupper(c);
      in_word = true;
    }
    ch = static_cast<char>(c);
  }
  return s;
}

std::string LeftTrim(const std::string& s) {
  size_t begin = 0;
  while (begin < s.size() && IsSpace(s[begin])) ++begin;
  // For a string of white space alone `begin` equals the size, which substr accepts and answers
  // with "".
  return s.substr(begin);
}

std::string RightTrim(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && IsSpace(s[end - 1])) --end;
  return s.substr(0, end);
}

std::string Trim(const std::string& s) { return RightTrim(LeftTrim(s)); }

std::string SplitPath(const std::string& path, int32_t mode) {
  const size_t slash = path.rfind('/'), dot = path.rfind('.');
  const bool has_slash = slash != std::string::npos, has_dot = dot != std::string::npos;
  const std::string directory = has_slash ? path.substr(0, slash) : "";
  std::string name = path;
  // A dot ahead of the last slash belongs to a directory and must not cut the name: "a.b/c" gives
  // "c", and "/tmp/x.txt" gives "x".
  if (has_slash)
    name = path.substr(slash + 1, has_dot && dot > slash ? dot - slash - 1 : std::string::npos);
  switch (mode) {
    case 4: return directory;
    case 8: return name;
    case 12: return directory + "/" + name;
    case 16: return has_dot ? path.substr(dot + 1) : "";
    default: return "";
  }
}

int32_t Val(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  bool negative = false;
  // At most one sign is stepped over, so "+-5" stops at the "-" and yields 0.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t magnitude = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) != 0; ++i) {
    // Capping at 2^32 on each digit keeps the product far inside int64_t however long the input
    // is, and the cap still lies beyond both ends of int32_t, so the clamp below gives the right
    // end.
    magnitude = std::min(magnitude * 10 + (s[i] - '0'), int64_t{1} << 32);
  }
  // The sign is applied in 64 bits, where 2147483648 exists, so "-2147483648" comes out exactly.
  return static_cast<int32_t>(std::clamp<int64_t>(negative ? -magnitude : magnitude,
                                                  std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace multab_reference
