// The reverse copy with AVX2: each 32-byte block reversed by one byte
// shuffle within its halves and one swap of the halves, where SSE2 takes
// six instructions for 16 bytes.

#include "kernels.h"

#if MULTAB_AVX2
namespace multab_strings::avx2 {

MULTAB_TARGET_AVX2 void ReverseCopy(char* dst, const char* src, size_t n) {
  const __m256i backwards = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                             15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_shuffle_epi8(Load32(src + i), backwards);
    Store32(dst + n - i - 32, _mm256_permute4x64_epi64(v, 0x4e));
  }
  sse2::ReverseCopy(dst, src + i, n - i);
}

}  // namespace multab_strings::avx2
#endif
