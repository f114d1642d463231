// Substring search shared by INSTR and REPLACE$.

#ifndef MULTAB_STRINGS_FIND_H
#define MULTAB_STRINGS_FIND_H

#include <cstddef>

namespace multab_internal {

// The first occurrence of needle[0, m) in haystack[0, n), or null. Linear in
// n + m in the worst case. An empty needle is found at the start.
const char* Find(const char* haystack, size_t n, const char* needle, size_t m);

}  // namespace multab_internal

#endif  // MULTAB_STRINGS_FIND_H
