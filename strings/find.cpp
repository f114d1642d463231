#include "find.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "simd.h"

namespace multab_internal {

namespace {

// Glibc's memmem is the two-way algorithm: linear, but slower than the
// filter below on ordinary text. It takes over where the filter's
// candidates keep failing late.
const char* TwoWay(const char* haystack, size_t n, const char* needle, size_t m) {
  return static_cast<const char*>(memmem(haystack, n, needle, m));
}

bool MatchesAt(const char* s, const char* needle, size_t m) {
  return s[0] == needle[0] && s[m - 1] == needle[m - 1] &&
         std::memcmp(s + 1, needle + 1, m - 2) == 0;
}

}  // namespace

const char* Find(const char* haystack, size_t n, const char* needle, size_t m) {
  if (m == 0) return haystack;
  if (m > n) return nullptr;
  if (m == 1) return static_cast<const char*>(std::memchr(haystack, needle[0], n));

  const char* s = haystack;
  const char* const last_start = haystack + (n - m);  // last place a match can begin
#if MULTAB_SSE2
  // Candidates are the positions whose first and last bytes both match,
  // 64 at a time; only those are compared in full. On text where that
  // filter fails (many candidates that differ in the middle), the bytes
  // compared are bounded by a multiple of the bytes scanned, then two-way
  // takes the rest, so the whole search stays linear.
  const __m128i first = _mm_set1_epi8(needle[0]);
  const __m128i last = _mm_set1_epi8(needle[m - 1]);
  auto candidates = [&](const char* at) {
    __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + m - 1));
    return static_cast<uint64_t>(static_cast<uint16_t>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(head, first), _mm_cmpeq_epi8(tail, last)))));
  };
  size_t compared = 0;
  for (size_t width : {size_t{64}, size_t{16}}) {
    while (s + width <= last_start + 1) {
      uint64_t mask = candidates(s);
      if (width == 64) {
        mask |= candidates(s + 16) << 16 | candidates(s + 32) << 32 | candidates(s + 48) << 48;
      }
      for (; mask != 0; mask &= mask - 1) {
        const char* at = s + __builtin_ctzll(mask);
        if (std::memcmp(at + 1, needle + 1, m - 2) == 0) return at;
        compared += m;
      }
      s += width;
      if (compared > 4 * static_cast<size_t>(s - haystack) + 4096) {
        return TwoWay(s, static_cast<size_t>(haystack + n - s), needle, m);
      }
    }
  }
  // Fewer than 16 starts are left.
  for (; s <= last_start; ++s) {
    if (MatchesAt(s, needle, m)) return s;
  }
  return nullptr;
#else
  (void)last_start;
  (void)MatchesAt;
  return TwoWay(s, n, needle, m);
#endif
}

}  // namespace multab_internal
