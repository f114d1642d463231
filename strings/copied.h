// New strings of a few bytes, copied without a call.

#ifndef MULTAB_STRINGS_COPIED_H
#define MULTAB_STRINGS_COPIED_H

#include <cstddef>
#include <cstring>
#include <string>

#include "fill_resized.h"
#include "words.h"

namespace multab_strings {

// Copies p[0, n), n <= 15, to `dst` by two words that overlap in the
// middle: on the short values that most calls cut, less than the call to
// memcpy that a string's constructor makes.
inline void CopyShort(char* dst, const char* p, size_t n) {
  if (n >= 8) {
    const auto head = LoadWord<uint64_t>(p), tail = LoadWord<uint64_t>(p + n - 8);
    StoreWord(dst, head);
    StoreWord(dst + n - 8, tail);
  } else if (n >= 4) {
    const auto head = LoadWord<uint32_t>(p), tail = LoadWord<uint32_t>(p + n - 4);
    StoreWord(dst, head);
    StoreWord(dst + n - 4, tail);
  } else if (n > 0) {
    // 1 to 3 bytes: the first, the middle and the last.
    dst[0] = p[0];
    dst[n / 2] = p[n / 2];
    dst[n - 1] = p[n - 1];
  }
}

// A string of p[0, n), n <= 15, which fits in the string object itself
// (in libstdc++, libc++ and MSVC's library), filled by CopyShort.
inline std::string CopiedShort(const char* p, size_t n) {
  std::string s;
  multab_internal::FillResized(s, n, [&](char* d) {
    CopyShort(d, p, n);
    return n;
  });
  return s;
}

// Out of line, so that the short path's callers keep few registers. The
// constructor allocates the room and copies into it, zeroing nothing.
MULTAB_NOINLINE inline std::string CopiedLong(const char* p, size_t n) { return std::string(p, n); }

// A new string of p[0, n). Each branch builds the result where the caller
// wants it.
inline std::string Copied(const char* p, size_t n) {
  return n > 15 ? CopiedLong(p, n) : CopiedShort(p, n);
}

}  // namespace multab_strings

#endif  // MULTAB_STRINGS_COPIED_H
