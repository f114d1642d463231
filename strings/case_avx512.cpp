// MCASE$'s kernel with AVX-512: the loop of vector_loops.h, 64 bytes a
// vector, the last bytes by one masked vector. The other case kernels stay
// AVX2's, which measured faster (kernels.h).

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernels.h"
#include "words.h"

#if MULTAB_AVX512
// What vector_loops.h includes is included above, outside the AVX-512
// region, so that only its own templates are built for AVX-512.
MULTAB_AVX512_BEGIN
#include "vector_loops.h"
MULTAB_AVX512_END

namespace multab_strings::avx512 {

MULTAB_TARGET_AVX512 void MixedCase(char* dst, const char* src, size_t n) {
  MixedCaseBlocks<Vec64>(dst, src, n);
}

}  // namespace multab_strings::avx512
#endif
