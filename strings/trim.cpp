// LTRIM$, RTRIM$ and TRIM$: white space off the ends of a string value.

#include <cstring>

#include "byte_class.h"
#include "multab.h"
#include "words.h"

using multab_strings::IsSpace;

namespace {

// Where the text of s[0, end) starts: past its leading white space.
size_t StartOfText(const std::string& s, size_t end) {
  size_t i = 0;
  while (i < end && IsSpace(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// Where the text of `s` ends: before its trailing white space.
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

// For a value of at most 16 bytes whose buffer holds at least 16 (a string's
// buffer has room for capacity() + 1 bytes), both ends at once. Inline, as
// Bounds is, so that GCC builds them into both TRIM$ overloads: called, they
// cost more than the work.
inline bool ShortBounds(const std::string& s, size_t& begin, size_t& end) {
  if (s.size() > 16 || s.capacity() < 15) return false;
  multab_strings::TextBoundsIn16(s.data(), s.size(), begin, end);
  return true;
}

// Where the text of `s` begins and ends: both ends of a short value at
// once, of a longer one by a walk in from each end. TRIM$ finds both in
// one call rather than by RTRIM$ then LTRIM$: the same result without
// handing the string through two more calls, which is most of the cost for
// short values.
inline void Bounds(const std::string& s, size_t& begin, size_t& end) {
  if (!ShortBounds(s, begin, end)) {
    end = EndOfText(s);
    begin = StartOfText(s, end);
  }
}

}  // namespace

// The const overloads copy only what they keep, straight from the caller's
// string.
std::string LTRIM$(const std::string& s) {
  const size_t begin = StartOfText(s, s.size());
  return std::string(s.data() + begin, s.size() - begin);
}

std::string LTRIM$(std::string&& s) {
  size_t end = s.size();
  Keep(s, StartOfText(s, end), end);
  return std::move(s);
}

std::string RTRIM$(const std::string& s) { return std::string(s.data(), EndOfText(s)); }

std::string RTRIM$(std::string&& s) {
  s.resize(EndOfText(s));
  return std::move(s);
}

std::string TRIM$(const std::string& s) {
  size_t begin = 0, end = 0;
  Bounds(s, begin, end);
  return std::string(s.data() + begin, end - begin);
}

std::string TRIM$(std::string&& s) {
  size_t begin = 0, end = 0;
  Bounds(s, begin, end);
  // A value that fits in the string object itself is built afresh in the
  // result, which costs no allocation and saves moving it out of the argument.
  constexpr size_t kInline = 15;  // inline in libstdc++, libc++ and MSVC's library
  if (end - begin <= kInline) return std::string(s.data() + begin, end - begin);
  Keep(s, begin, end);
  return std::move(s);
}
