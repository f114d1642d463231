// The reverse copy in portable C++, which the vector kernels end in for
// their last bytes.

#include <algorithm>

#include "kernels.h"

namespace multab_strings::plain {

void ReverseCopy(char* dst, const char* src, size_t n) { std::reverse_copy(src, src + n, dst); }

}  // namespace multab_strings::plain
