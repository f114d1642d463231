// The case kernels with SSE2: 16 bytes a vector.

#include <cstdint>

#include "byte_class.h"
#include "kernels.h"

#if MULTAB_SSE2
namespace multab_strings::sse2 {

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
// clear.
void MixedCase(char* dst, const char* src, const size_t n) {
  size_t i = 0;
  bool in_word = false;
  for (; i + 64 <= n; i += 64) {
    uint64_t letters = 0, separators = 0;
    for (int k = 0; k < 4; ++k) {
      const size_t at = i + size_t{16} * k;
      __m128i v = Load16(src + at);
      v = _mm_xor_si128(v, _mm_and_si128(InRange(v, 'A', 26), _mm_set1_epi8(0x20)));
      Store16(dst + at, v);
      const __m128i letter = InRange(v, 'a', 26);
      const __m128i not_separator = _mm_or_si128(letter, InRange(v, '0', 10));
      const __m128i separator =
          _mm_or_si128(InRange(v, '\t', 5), _mm_andnot_si128(not_separator, InRange(v, ' ', 95)));
      letters |= uint64_t{Mask16(letter)} << (16 * k);
      separators |= uint64_t{Mask16(separator)} << (16 * k);
    }
    const uint64_t others = ~(letters | separators);
    const uint64_t a = letters | others;
    uint64_t sum = 0;
    bool carry_out = __builtin_add_overflow(a, letters, &sum);
    carry_out |= __builtin_add_overflow(sum, uint64_t{in_word}, &sum);
    const uint64_t in_word_before = sum ^ a ^ letters;  // bit i: the flag before byte i
    for (uint64_t capitals = letters & ~in_word_before; capitals != 0; capitals &= capitals - 1) {
      dst[i + static_cast<size_t>(__builtin_ctzll(capitals))] ^= 0x20;
    }
    in_word = carry_out;
  }
  plain::MixedCaseFrom(dst + i, src + i, n - i, in_word);
}

}  // namespace multab_strings::sse2
#endif
