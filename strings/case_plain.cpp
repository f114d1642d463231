// The plain case kernels: a byte at a time, on the byte class table.

#include "byte_class.h"
#include "kernels.h"

namespace multab_strings::plain {

void FlipCase(char* dst, const char* src, size_t n, char from) {
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(src[i]);
    // Bytes below from wrap to large values, so one comparison checks both ends of the range: '@'
    // less 'A' is 255.
    dst[i] = static_cast<char>(static_cast<unsigned char>(c - from) < 26 ? c ^ 0x20 : c);
  }
}

void MixedCase(char* dst, const char* src, size_t n) { MixedCaseFrom(dst, src, n, false); }

// in_word tells whether a word is already open before src[0].
void MixedCaseFrom(char* dst, const char* src, size_t n, bool in_word) {
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(src[i]);
    if (static_cast<unsigned char>(c - 'A') < 26) c ^= 0x20;
    const uint8_t cls = kByteClass[c];
    // Digits leave the flag alone, so "a1b" gives "A1b" but "1st" gives "1St"; an apostrophe
    // clears it, so "don't" gives "Don'T".
    if ((cls & (kSpace | kPunct)) != 0) in_word = false;
    if (cls == kLetter && !in_word) {
      c ^= 0x20;
      in_word = true;
    }
    dst[i] = static_cast<char>(c);
  }
}

}  // namespace multab_strings::plain
