// INSTR's and REPLACE$'s kernels with AVX-512 for short texts, 64 bytes a
// vector: the templates of search_vector.h, whose last vector is a masked
// load of the bytes left. A long text's search and count are memory's pace,
// which AVX2's kernels keep (search_avx2.cpp): those go to them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kernels.h"

#if MULTAB_AVX512
MULTAB_AVX512_BEGIN
#include "search_vector.h"
MULTAB_AVX512_END

namespace multab_strings::avx512 {

MULTAB_TARGET_AVX512 const char* Find(const char* haystack, size_t n, const char* needle,
                                      size_t m) {
  if (n - m + 1 > kShortStarts) return avx2::Find(haystack, n, needle, m);
  return m == 1 ? FindByteShort<Vec64>(haystack, n, needle[0])
                : FindShort<Vec64>(haystack, n, needle, m);
}

MULTAB_TARGET_AVX512 char* Replace(char* write, const char* read, const char* end,
                                   const char* search, size_t m, const char* replacement,
                                   size_t r) {
  if (m == 1 && r == 1) return ReplaceEachByte<Vec64>(write, read, end, search[0], replacement[0]);
  if (m >= 2 && static_cast<size_t>(end - read) <= kShortStarts) {
    return ReplaceInShortText<Vec64>(write, read, end, search, m, replacement, r);
  }
  return avx2::Replace(write, read, end, search, m, replacement, r);
}

// The last bytes by one masked vector, whose other lanes are 0 and not
// counted. A long text's count is AVX2's, which measured 4 % faster there.
MULTAB_TARGET_AVX512 size_t CountByte(const char* p, size_t n, char byte) {
  if (n > kShortStarts) return avx2::CountByte(p, n, byte);
  size_t i = 0;
  const size_t count = CountByteInVectors<Vec64>(p, n, byte, i);
  const uint64_t live = Vec64::FirstLanes(n - i);
  const uint64_t hits = Vec64::Equal(Vec64::LoadFirst(p + i, live), Vec64::Splat(byte)) & live;
  return count + Vec64::SumOfBytes(Vec64::CountWhere(Vec64::Zero(), hits));
}

}  // namespace multab_strings::avx512
#endif
