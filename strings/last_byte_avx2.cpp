// The search for a byte from the end with AVX2: the loop of vector_loops.h,
// 32 bytes a vector.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernels.h"
#include "words.h"

#if MULTAB_AVX2
// What vector_loops.h includes is included above, outside the AVX2 region,
// so that only its own templates are built for AVX2.
MULTAB_AVX2_BEGIN
#include "vector_loops.h"
MULTAB_AVX2_END

namespace multab_strings::avx2 {

MULTAB_TARGET_AVX2 const char* LastByte(const char* p, size_t n, char byte) {
  return LastByteBlocks<Vec32>(p, n, byte);
}

MULTAB_TARGET_AVX2 SlashAndDot LastSlashAndDot(const char* p, size_t n) {
  return LastSlashAndDotBlocks<Vec32>(p, n);
}

}  // namespace multab_strings::avx2
#endif
