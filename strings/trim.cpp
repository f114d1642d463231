// LTRIM$, RTRIM$ and TRIM$: white space off the ends of a string value.

#include <cstring>

#include "byte_class.h"
#include "multab.h"

using multab_internal::IsSpace;

namespace {

size_t LeadingSpace(const std::string& s, size_t end) {
  size_t i = 0;
  while (i < end && IsSpace(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

size_t EndOfText(const std::string& s) {
  size_t n = s.size();
  while (n > 0 && IsSpace(static_cast<unsigned char>(s[n - 1]))) --n;
  return n;
}

// Keeps s[begin, end), in place.
void Keep(std::string& s, size_t begin, size_t end) {
  if (begin > 0) std::memmove(s.data(), s.data() + begin, end - begin);
  s.resize(end - begin);
}

}  // namespace

std::string LTRIM$(std::string s) {
  size_t end = s.size();
  Keep(s, LeadingSpace(s, end), end);
  return s;
}

std::string RTRIM$(std::string s) {
  s.resize(EndOfText(s));
  return s;
}

// Both ends in one call rather than RTRIM$ then LTRIM$: the same result
// without handing the string through two more calls, which is most of the
// cost for short values.
std::string TRIM$(std::string s) {
  size_t end = EndOfText(s);
  size_t begin = LeadingSpace(s, end);
  // A value that fits in the string object itself is built afresh in the
  // result, which costs no allocation and saves moving it out of the argument.
  constexpr size_t kInline = 15;  // inline in libstdc++, libc++ and MSVC's library
  if (end - begin <= kInline) return std::string(s.data() + begin, end - begin);
  Keep(s, begin, end);
  return s;
}
