// The search for a byte from the end with AVX-512: the loop of
// vector_loops.h, 64 bytes a vector, the first bytes by one masked vector.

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

MULTAB_TARGET_AVX512 const char* LastByte(const char* p, size_t n, char byte) {
  return LastByteBlocks<Vec64>(p, n, byte);
}

MULTAB_TARGET_AVX512 SlashAndDot LastSlashAndDot(const char* p, size_t n) {
  return LastSlashAndDotBlocks<Vec64>(p, n);
}

}  // namespace multab_strings::avx512
#endif
