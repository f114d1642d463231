// The case kernels with SSE2: 16 bytes a vector.

#include <cstdint>

#include "byte_class.h"
#include "kernels.h"

#if MULTAB_SSE2
namespace multab_strings::sse2 {

namespace {

// 0xff in lane i where bit i of `bits` is set.
inline __m128i Expand16(unsigned bits) {
  __m128i x = _mm_cvtsi32_si128(static_cast<int>(bits));
  x = _mm_unpacklo_epi8(x, x);   // each of the two bytes twice
  x = _mm_unpacklo_epi16(x, x);  // four times
  x = _mm_unpacklo_epi32(x, x);  // eight times: the low byte in lanes 0-7
  const __m128i bit = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  return _mm_cmpeq_epi8(_mm_and_si128(x, bit), bit);
}

}  // namespace

void FlipCase(char* dst, const char* src, size_t n, char from) {
  size_t i = 0;
  const __m128i bit5 = _mm_set1_epi8(0x20);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = Load16(src + i);
    Store16(dst + i, _mm_xor_si128(v, _mm_and_si128(InRange(v, from, 26), bit5)));
  }
  plain::FlipCase(dst + i, src + i, n - i, from);
}

// 64 bytes at a time: lower-case them, and mark letters (L) and separators
// (S); every other byte (O) keeps the in-word flag as it was. The flag after
// byte i is W[i] = L[i] | (O[i] & W[i-1]), the carry chain of an addition
// with generate L and propagate O, so (L|O) + L + carry computes it for all
// 64 bytes at once. A letter is a word's first where the flag before it is
// clear; those are raised in the vectors before they are stored.
void MixedCase(char* dst, const char* src, const size_t n) {
  size_t i = 0;
  bool in_word = false;
  const __m128i bit5 = _mm_set1_epi8(0x20);
  for (; i + 64 <= n; i += 64) {
    __m128i v[4];
    uint64_t letters = 0, separators = 0;
    for (int k = 0; k < 4; ++k) {
      v[k] = Load16(src + i + size_t{16} * k);
      v[k] = _mm_xor_si128(v[k], _mm_and_si128(InRange(v[k], 'A', 26), bit5));
      const __m128i letter = InRange(v[k], 'a', 26);
      const __m128i not_separator = _mm_or_si128(letter, InRange(v[k], '0', 10));
      const __m128i separator = _mm_or_si128(
          InRange(v[k], '\t', 5), _mm_andnot_si128(not_separator, InRange(v[k], ' ', 95)));
      letters |= uint64_t{Mask16(letter)} << (16 * k);
      separators |= uint64_t{Mask16(separator)} << (16 * k);
    }
    const uint64_t others = ~(letters | separators);
    const uint64_t a = letters | others;
    uint64_t sum = a + letters;
    bool carry_out = sum < a;
    sum += uint64_t{in_word};
    carry_out |= sum < uint64_t{in_word};
    const uint64_t in_word_before = sum ^ a ^ letters;  // bit i: the flag before byte i
    const uint64_t capitals = letters & ~in_word_before;
    for (int k = 0; k < 4; ++k) {
      const __m128i raise = _mm_and_si128(Expand16((capitals >> (16 * k)) & 0xffff), bit5);
      Store16(dst + i + size_t{16} * k, _mm_xor_si128(v[k], raise));
    }
    in_word = carry_out;
  }
  plain::MixedCaseFrom(dst + i, src + i, n - i, in_word);
}

}  // namespace multab_strings::sse2
#endif
