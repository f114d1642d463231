// INSTR's and REPLACE$'s kernels with SSE2, 16 bytes a vector: the search,
// the count of a byte and the replace that search.cpp calls.

#include <cstdint>
#include <cstring>

#include "kernels.h"
#include "search_vector.h"

#if MULTAB_SSE2
namespace multab_strings::sse2 {

namespace {

// The probe's bytes, one in every lane.
struct Filter {
  __m128i byte[3];
  size_t places[3];
  bool three, whole;
};

Filter MakeFilter(const char* needle, size_t m) {
  const Probe p = ProbeOf(needle, m);
  return {{_mm_set1_epi8(needle[p.places[0]]), _mm_set1_epi8(needle[p.places[1]]),
           _mm_set1_epi8(needle[p.places[2]])},
          {p.places[0], p.places[1], p.places[2]},
          p.three,
          p.whole};
}

// 0xff in lane i where s + i may start a match.
template <bool kThree>
inline __m128i Candidates(const char* s, const Filter& f) {
  __m128i c = _mm_and_si128(_mm_cmpeq_epi8(Load16(s + f.places[0]), f.byte[0]),
                            _mm_cmpeq_epi8(Load16(s + f.places[1]), f.byte[1]));
  if (kThree) c = _mm_and_si128(c, _mm_cmpeq_epi8(Load16(s + f.places[2]), f.byte[2]));
  return c;
}

// Bit i set where s + i may start a match, for 64 starts; one test for all
// four vectors, which on ordinary text have none.
template <bool kThree>
inline uint64_t Candidates64(const char* s, const Filter& f) {
  const __m128i c0 = Candidates<kThree>(s, f), c1 = Candidates<kThree>(s + 16, f),
                c2 = Candidates<kThree>(s + 32, f), c3 = Candidates<kThree>(s + 48, f);
  if (Mask16(_mm_or_si128(_mm_or_si128(c0, c1), _mm_or_si128(c2, c3))) == 0) return 0;
  return uint64_t{Mask16(c0)} | uint64_t{Mask16(c1)} << 16 | uint64_t{Mask16(c2)} << 32 |
         uint64_t{Mask16(c3)} << 48;
}

inline bool MatchesAt(const char* at, const char* needle, size_t m, const Filter& f) {
  return f.whole || std::memcmp(at, needle, m) == 0;
}

// Candidates are the positions whose filter bytes all match, 64 at a time;
// only those are compared in full. On text where the filter fails (many
// candidates that differ elsewhere), the bytes compared are bounded by a
// multiple of the bytes scanned, then two-way takes the rest, so the whole
// search stays linear.
template <bool kThree>
const char* FindWith(const Filter& filter, const char* haystack, size_t n, const char* needle,
                     size_t m) {
  const Filter f = filter;  // a copy of its own, which the stores cannot change
  const char* s = haystack;
  const char* const last_start = haystack + (n - m);  // last place a match can begin
  size_t compared = 0;
  const char* hit = nullptr;
  if (FindIn64Starts(
          s, haystack, n, needle, m, compared,
          [&](const char* starts) { return Candidates64<kThree>(starts, f); },
          [&](const char* at) { return MatchesAt(at, needle, m, f); }, hit)) {
    return hit;
  }
  for (; s + 16 <= last_start + 1; s += 16) {
    for (unsigned mask = Mask16(Candidates<kThree>(s, f)); mask != 0; mask &= mask - 1) {
      const char* at = s + LowestBit(mask);
      if (MatchesAt(at, needle, m, f)) return at;
    }
  }
  // Fewer than 16 starts are left.
  return s <= last_start ? plain::Find(s, static_cast<size_t>(haystack + n - s), needle, m)
                         : nullptr;
}

// One pass (ReplaceByFilter), each block of 64 starts filtered.
template <bool kThree>
char* ReplaceWith(const Filter& filter, char* write, const char* read, const char* end,
                  const char* search, size_t m, const char* replacement, size_t r) {
  const Filter f = filter;  // a copy of its own, which the stores cannot change
  return ReplaceByFilter<Vec16>(
      write, read, end, search, m, replacement, r,
      [&](const char* s) { return Candidates64<kThree>(s, f); },
      [&](const char* at) { return MatchesAt(at, search, m, f); },
      [](const char*&, char*&, const char*&) { return true; });
}

}  // namespace

// The first 64 places by the needle's first and last bytes alone, which
// costs less to set up than the probe: where a match lies near the start,
// or the text is short, that is the whole search.
const char* FindNear(const char* haystack, size_t n, const char* needle, size_t m) {
  const size_t starts = n - m + 1 < 64 ? n - m + 1 : 64;
  const __m128i first = _mm_set1_epi8(needle[0]), last = _mm_set1_epi8(needle[m - 1]);
  size_t i = 0;
  for (; i + 16 <= starts; i += 16) {
    const __m128i c = _mm_and_si128(_mm_cmpeq_epi8(Load16(haystack + i), first),
                                    _mm_cmpeq_epi8(Load16(haystack + i + m - 1), last));
    for (unsigned mask = Mask16(c); mask != 0; mask &= mask - 1) {
      const char* at = haystack + i + LowestBit(mask);
      if (std::memcmp(at + 1, needle + 1, m - 2) == 0) return at;
    }
  }
  for (; i < starts; ++i) {
    const char* at = haystack + i;
    if (at[0] == needle[0] && at[m - 1] == needle[m - 1] &&
        std::memcmp(at + 1, needle + 1, m - 2) == 0) {
      return at;
    }
  }
  return nullptr;
}

namespace {

// Find in a text longer than FindShort takes: the first 64 places by
// FindNear, then the filter. Out of line, so that a short text's search
// pays for none of its registers.
MULTAB_NOINLINE const char* FindLong(const char* haystack, size_t n, const char* needle, size_t m) {
  if (m == 1) return static_cast<const char*>(std::memchr(haystack, needle[0], n));
  if (const char* hit = FindNear(haystack, n, needle, m)) return hit;
  if (n - m + 1 <= 64) return nullptr;
  const Filter f = MakeFilter(needle, m);
  return f.three ? FindWith<true>(f, haystack + 64, n - 64, needle, m)
                 : FindWith<false>(f, haystack + 64, n - 64, needle, m);
}

}  // namespace

const char* Find(const char* haystack, size_t n, const char* needle, size_t m) {
  if (n - m + 1 > kShortStarts) return FindLong(haystack, n, needle, m);
  return m == 1 ? FindByteShort<Vec16>(haystack, n, needle[0])
                : FindShort<Vec16>(haystack, n, needle, m);
}

char* Replace(char* write, const char* read, const char* end, const char* search, size_t m,
              const char* replacement, size_t r) {
  if (m == 1 && r == 1) return ReplaceEachByte<Vec16>(write, read, end, search[0], replacement[0]);
  if (m < 2) return plain::Replace(write, read, end, search, m, replacement, r);
  if (static_cast<size_t>(end - read) <= kShortStarts) {
    return ReplaceInShortText<Vec16>(write, read, end, search, m, replacement, r);
  }
  const Filter f = MakeFilter(search, m);
  return f.three ? ReplaceWith<true>(f, write, read, end, search, m, replacement, r)
                 : ReplaceWith<false>(f, write, read, end, search, m, replacement, r);
}

size_t CountByte(const char* p, size_t n, char byte) {
  size_t i = 0;
  const size_t count = CountByteInVectors<Vec16>(p, n, byte, i);
  return count + plain::CountByte(p + i, n - i, byte);
}

// 16 bytes at a time (ReplaceByteInVectors).
char* ReplaceByte(char* write, const char* read, const char* end, char from, const char* to,
                  size_t r) {
  uint64_t word = 0;
  std::memcpy(&word, to, r);
  ReplaceByteInVectors<Vec16>(write, read, end, from, word, r);
  return plain::ReplaceByte(write, read, end, from, to, r);
}

// From a 16-byte aligned place in `to` on, 64 bytes at a time; memcpy takes
// a short stretch and the ends.
void CopyOut(char* to, const char* from, size_t n) {
  constexpr size_t kStreamed = 16 << 10;
  if (n < kStreamed) {
    std::memcpy(to, from, n);
    return;
  }
  const size_t head = (16 - (reinterpret_cast<uintptr_t>(to) & 15)) & 15;
  std::memcpy(to, from, head);
  size_t i = head;
  for (; i + 64 <= n; i += 64) {
    const __m128i v0 = Load16(from + i), v1 = Load16(from + i + 16), v2 = Load16(from + i + 32),
                  v3 = Load16(from + i + 48);
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), v0);
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + i + 16), v1);
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + i + 32), v2);
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + i + 48), v3);
  }
  std::memcpy(to + i, from + i, n - i);
}

void CopyOutDone() { _mm_sfence(); }

}  // namespace multab_strings::sse2
#endif
