// The search kernels with SSE2: 16 bytes a vector.

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "kernels.h"

#if MULTAB_SSE2
namespace multab_strings::sse2 {

namespace {

// Bit i set where the needle's first and last bytes stand at at[i] and
// at[i + m - 1].
inline uint64_t Candidates(const char* at, size_t m, __m128i first, __m128i last) {
  const __m128i head = _mm_cmpeq_epi8(Load16(at), first);
  const __m128i tail = _mm_cmpeq_epi8(Load16(at + m - 1), last);
  return Mask16(_mm_and_si128(head, tail));
}

}  // namespace

// Candidates are the positions whose first and last bytes both match, 64 at
// a time; only those are compared in full. On text where that filter fails
// (many candidates that differ in the middle), the bytes compared are
// bounded by a multiple of the bytes scanned, then two-way takes the rest,
// so the whole search stays linear.
const char* Find(const char* haystack, size_t n, const char* needle, size_t m) {
  const char* s = haystack;
  const char* const last_start = haystack + (n - m);  // last place a match can begin
  const __m128i first = _mm_set1_epi8(needle[0]);
  const __m128i last = _mm_set1_epi8(needle[m - 1]);
  size_t compared = 0;
  for (size_t width : {size_t{64}, size_t{16}}) {
    while (s + width <= last_start + 1) {
      uint64_t mask = Candidates(s, m, first, last);
      if (width == 64) {
        mask |= Candidates(s + 16, m, first, last) << 16 |
                Candidates(s + 32, m, first, last) << 32 | Candidates(s + 48, m, first, last) << 48;
      }
      for (; mask != 0; mask &= mask - 1) {
        const char* at = s + __builtin_ctzll(mask);
        if (std::memcmp(at + 1, needle + 1, m - 2) == 0) return at;
        compared += m;
      }
      s += width;
      if (compared > 4 * static_cast<size_t>(s - haystack) + 4096) {
        return plain::TwoWay(s, static_cast<size_t>(haystack + n - s), needle, m);
      }
    }
  }
  // Fewer than 16 starts are left.
  return s <= last_start ? plain::Find(s, static_cast<size_t>(haystack + n - s), needle, m)
                         : nullptr;
}

// Counted in the bytes of a vector: each match subtracts -1 from its lane,
// and every 255 vectors (before a lane can wrap) psadbw adds the lanes up.
size_t CountByte(const char* p, size_t n, char byte) {
  const __m128i wanted = _mm_set1_epi8(byte);
  size_t count = 0, i = 0;
  while (i + 16 <= n) {
    __m128i lanes = _mm_setzero_si128();
    for (size_t k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(Load16(p + i), wanted));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  }
  return count + plain::CountByte(p + i, n - i, byte);
}

char* Replace(char* write, const char* read, const char* end, const char* search, size_t m,
              const char* replacement, size_t r) {
  return plain::Replace(write, read, end, search, m, replacement, r);
}

// 16 bytes at a time: the bytes between two matches go in one 16-byte
// store and the replacement in one 8-byte store, so that dense matches cost
// a few instructions each.
char* ReplaceByte(char* write, const char* read, const char* end, char from, const char* to,
                  size_t r) {
  uint64_t word = 0;
  std::memcpy(&word, to, r);
  const __m128i wanted = _mm_set1_epi8(from);
  // 32 bytes ahead must be readable: a segment starts anywhere in the block.
  for (; read + 32 <= end; read += 16) {
    unsigned mask = Mask16(_mm_cmpeq_epi8(Load16(read), wanted));
    const char* segment = read;
    while (mask != 0) {
      const char* hit = read + __builtin_ctz(mask);
      Store16(write, Load16(segment));
      write += hit - segment;
      std::memcpy(write, &word, 8);
      write += r;
      segment = hit + 1;
      mask &= mask - 1;
    }
    Store16(write, Load16(segment));
    write += read + 16 - segment;
  }
  return plain::ReplaceByte(write, read, end, from, to, r);
}

}  // namespace multab_strings::sse2
#endif
