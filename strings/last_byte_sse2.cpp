// The search for a byte from the end with SSE2: the loop of vector_loops.h,
// 16 bytes a vector.

#include "kernels.h"

#if MULTAB_SSE2
#include "vector_loops.h"

namespace multab_strings::sse2 {

const char* LastByte(const char* p, size_t n, char byte) {
  return LastByteBlocks<Vec16>(p, n, byte);
}

SlashAndDot LastSlashAndDot(const char* p, size_t n) { return LastSlashAndDotBlocks<Vec16>(p, n); }

}  // namespace multab_strings::sse2
#endif
