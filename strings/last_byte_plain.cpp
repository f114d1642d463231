// The search for a byte from the end in portable C++: a word of 8 bytes at a
// time, the last few by the words of words.h.

#include "kernels.h"
#include "words.h"

namespace multab_strings::plain {

const char* LastByte(const char* p, size_t n, char byte) {
  for (; n >= 16; n -= 8) {
    if (const char* hit = LastByteInWord<uint64_t>(p + n - 8, byte)) return hit;
  }
  return LastByteUnder16(p, n, byte);
}

SlashAndDot LastSlashAndDot(const char* p, size_t n) {
  const char* const slash = LastByte(p, n, '/');
  const char* const after = slash == nullptr ? p : slash + 1;
  return {slash, LastByte(after, static_cast<size_t>(p + n - after), '.')};
}

}  // namespace multab_strings::plain
