// The case kernels with AVX2: 32 bytes a vector; the same algorithms as
// case_sse2.cpp's.

#include <cstdint>

#include "kernels.h"

#if MULTAB_AVX2
namespace multab_strings::avx2 {

namespace {

// 0xff in each lane of `v` that holds a byte from `low` to low + count - 1
// (as InRange in byte_class.h).
MULTAB_TARGET_AVX2 inline __m256i InRange32(__m256i v, int low, int count) {
  // AVX2 compares signed bytes only with greater-than, so the limit comes first. For 'A' and 26,
  // 'A' shifts to -128, 'Z' to -103 and '[' to -102, which is the limit and fails.
  return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + count)),
                           _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(-128 - low))));
}

}  // namespace

MULTAB_TARGET_AVX2 void FlipCase(char* dst, const char* src, size_t n, char from) {
  size_t i = 0;
  const __m256i bit5 = _mm256_set1_epi8(0x20);
  for (; i + 32 <= n; i += 32) {
    const __m256i v = Load32(src + i);
    Store32(dst + i, _mm256_xor_si256(v, _mm256_and_si256(InRange32(v, from, 26), bit5)));
  }
  sse2::FlipCase(dst + i, src + i, n - i, from);
}

MULTAB_TARGET_AVX2 void MixedCase(char* dst, const char* src, const size_t n) {
  size_t i = 0;
  bool in_word = false;
  const __m256i bit5 = _mm256_set1_epi8(0x20);
  for (; i + 64 <= n; i += 64) {
    __m256i v[2];
    uint64_t letters = 0, separators = 0;
    for (int k = 0; k < 2; ++k) {
      v[k] = Load32(src + i + size_t{32} * k);
      v[k] = _mm256_xor_si256(v[k], _mm256_and_si256(InRange32(v[k], 'A', 26), bit5));
      const __m256i letter = InRange32(v[k], 'a', 26);
      const __m256i not_separator = _mm256_or_si256(letter, InRange32(v[k], '0', 10));
      // Separators are tab to carriage return, and space to '~' without letters and digits.
      // Digits, other control bytes and bytes from 0x80 land in neither mask.
      const __m256i separator = _mm256_or_si256(
          InRange32(v[k], '\t', 5), _mm256_andnot_si256(not_separator, InRange32(v[k], ' ', 95)));
      letters |= uint64_t{Mask32(letter)} << (32 * k);
      separators |= uint64_t{Mask32(separator)} << (32 * k);
    }
    const uint64_t others = ~(letters | separators);
    const uint64_t a = letters | others;
    // For "a1b c", bit 0 first, letters is 10101 and a is 10111. The sum 101100 gives
    // in_word_before 101110, so capitals is 10001 and the text becomes "A1b C".
    uint64_t sum = a + letters;
    bool carry_out = sum < a;
    sum += uint64_t{in_word};
    // Either addition can wrap, so both are tested; the carry is the flag after byte 63.
    carry_out |= sum < uint64_t{in_word};
    const uint64_t in_word_before = sum ^ a ^ letters;
    const uint64_t capitals = letters & ~in_word_before;
    for (int k = 0; k < 2; ++k) {
      const __m256i raise =
          _mm256_and_si256(Expand32(static_cast<uint32_t>(capitals >> (32 * k))), bit5);
      Store32(dst + i + size_t{32} * k, _mm256_xor_si256(v[k], raise));
    }
    in_word = carry_out;
  }
  // The tail goes to the plain kernel because sse2::MixedCase takes no starting flag and would
  // capitalise again inside a word cut by the block's end.
  plain::MixedCaseFrom(dst + i, src + i, n - i, in_word);
}

}  // namespace multab_strings::avx2
#endif
