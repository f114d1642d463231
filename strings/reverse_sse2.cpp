// The reverse copy with SSE2: each 16-byte block reversed by the shuffles of
// Reversed16 and stored at its mirrored place.

#include "kernels.h"

#if MULTAB_SSE2
namespace multab_strings::sse2 {

void ReverseCopy(char* dst, const char* src, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) Store16(dst + n - i - 16, Reversed16(Load16(src + i)));
  plain::ReverseCopy(dst, src + i, n - i);
}

}  // namespace multab_strings::sse2
#endif
