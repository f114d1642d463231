// INSTR's and REPLACE$'s kernels with AVX2, 32 bytes a vector: the same
// algorithms as search_sse2.cpp's on twice the bytes an instruction, the
// rarest byte looked for alone first, and shuffles for replacements that
// change the length.

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kernels.h"

#if MULTAB_AVX2
MULTAB_AVX2_BEGIN
#include "search_vector.h"
MULTAB_AVX2_END

namespace multab_strings::avx2 {

namespace {

// The probe's bytes, one in every lane, their places in the needle, and the
// needle's first 32 bytes (fewer where it is shorter), with a bit for each
// in `head_bits`. The fields stay in the order that the loops read them,
// not by size: one Filter is made a search, so its padding costs nothing.
struct Filter {  // NOLINT(clang-analyzer-optin.performance.Padding)
  __m256i byte[3];
  size_t places[3];
  bool three, whole;
  __m256i head;
  uint32_t head_bits;
};

MULTAB_TARGET_AVX2 Filter MakeFilter(const char* needle, size_t m) {
  const Probe p = ProbeOf(needle, m);
  alignas(32) char head[32] = {};
  std::memcpy(head, needle, m < 32 ? m : 32);
  return {{_mm256_set1_epi8(needle[p.places[0]]), _mm256_set1_epi8(needle[p.places[1]]),
           _mm256_set1_epi8(needle[p.places[2]])},
          {p.places[0], p.places[1], p.places[2]},
          p.three,
          p.whole,
          Load32(head),
          m < 32 ? (uint32_t{1} << m) - 1 : ~uint32_t{0}};
}

// 0xff in lane i where s + i may start a match.
template <bool kThree>
MULTAB_TARGET_AVX2 inline __m256i Candidates(const char* s, const Filter& f) {
  __m256i c = _mm256_and_si256(_mm256_cmpeq_epi8(Load32(s + f.places[0]), f.byte[0]),
                               _mm256_cmpeq_epi8(Load32(s + f.places[1]), f.byte[1]));
  if (kThree) c = _mm256_and_si256(c, _mm256_cmpeq_epi8(Load32(s + f.places[2]), f.byte[2]));
  return c;
}

// Bit i set where s + i may start a match, for 64 starts; one test for both
// vectors, which on ordinary text have none.
template <bool kThree>
MULTAB_TARGET_AVX2 inline uint64_t Candidates64(const char* s, const Filter& f) {
  const __m256i c0 = Candidates<kThree>(s, f), c1 = Candidates<kThree>(s + 32, f);
  const __m256i any = _mm256_or_si256(c0, c1);
  if (_mm256_testz_si256(any, any) != 0) return 0;
  return uint64_t{Mask32(c0)} | uint64_t{Mask32(c1)} << 32;
}

// Whether any of the 128 starts from `at` may start a match: one test for
// four vectors, which on ordinary text have none.
template <bool kThree>
MULTAB_TARGET_AVX2 inline bool AnyCandidate128(const char* at, const Filter& f) {
  const __m256i c0 = Candidates<kThree>(at, f), c1 = Candidates<kThree>(at + 32, f),
                c2 = Candidates<kThree>(at + 64, f), c3 = Candidates<kThree>(at + 96, f);
  const __m256i any = _mm256_or_si256(_mm256_or_si256(c0, c1), _mm256_or_si256(c2, c3));
  return _mm256_testz_si256(any, any) == 0;
}

// Whether `byte` is among the 128 bytes from `at`.
MULTAB_TARGET_AVX2 inline bool AnyByte128(const char* at, __m256i byte) {
  const __m256i any = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(Load32(at), byte),
                                                      _mm256_cmpeq_epi8(Load32(at + 32), byte)),
                                      _mm256_or_si256(_mm256_cmpeq_epi8(Load32(at + 64), byte),
                                                      _mm256_cmpeq_epi8(Load32(at + 96), byte)));
  return _mm256_testz_si256(any, any) == 0;
}

// The first block of 128 starts from `s` before `stop` whose bytes at
// `place` hold `byte`, or the first start past the last whole block. A loop
// of its own, which keeps its few values in registers: the search spends
// most of its time here on a text where the probe's rarest byte is rare.
MULTAB_TARGET_AVX2 inline const char* FirstBlockWithByte(const char* s, const char* stop,
                                                         size_t place, __m256i byte) {
  for (const char* at = s + place; s + 128 <= stop; s += 128, at += 128) {
    PrefetchAhead(s);
    PrefetchAhead(s + 64);
    if (AnyByte128(at, byte)) break;
  }
  return s;
}

// Whether needle[0, m) lies at `at`, in a text that ends at `end`: its
// first 32 bytes by one compare where they lie in the text, which for most
// candidates on text settles it without a call.
MULTAB_TARGET_AVX2 inline bool MatchesAt(const char* at, const char* end, const char* needle,
                                         size_t m, const Filter& f) {
  if (f.whole) return true;
  if (end - at < 32) return std::memcmp(at, needle, m) == 0;
  const uint32_t same = Mask32(_mm256_cmpeq_epi8(Load32(at), f.head));
  return (same & f.head_bits) == f.head_bits &&
         (m <= 32 || std::memcmp(at + 32, needle + 32, m - 32) == 0);
}

// For the replacement of a byte by two: for each 8-bit mask of the bytes
// to replace among 8, the shuffle that spreads those 8 bytes (lanes 0-7)
// and the two replacement bytes (lanes 8 and 9) over 8 to 16 bytes, and
// how many.
struct Spread {
  alignas(16) std::array<std::array<char, 16>, 256> shuffle;
  std::array<uint8_t, 256> size;
};

constexpr Spread MakeSpread() {
  Spread table{};
  for (int mask = 0; mask < 256; ++mask) {
    int out = 0;
    for (int i = 0; i < 8; ++i) {
      if ((mask >> i & 1) != 0) {
        table.shuffle[mask][out++] = 8;
        table.shuffle[mask][out++] = 9;
      } else {
        table.shuffle[mask][out++] = static_cast<char>(i);
      }
    }
    table.size[mask] = static_cast<uint8_t>(out);
  }
  return table;
}

constexpr Spread kSpread = MakeSpread();

// For the bytes that a shorter replacement drops: for each 8-bit mask of
// the bytes to drop among 8, the shuffle that packs the others together,
// and how many there are.
constexpr Spread MakeSqueeze() {
  Spread table{};
  for (int mask = 0; mask < 256; ++mask) {
    int out = 0;
    for (int i = 0; i < 8; ++i) {
      if ((mask >> i & 1) == 0) table.shuffle[mask][out++] = static_cast<char>(i);
    }
    table.size[mask] = static_cast<uint8_t>(out);
  }
  return table;
}

constexpr Spread kSqueeze = MakeSqueeze();

// The 64 bytes of v[0] and v[1] with `byte` in place of each byte whose bit
// is set in `bits`.
MULTAB_TARGET_AVX2 inline void PutWhere(__m256i v[2], uint64_t bits, char byte) {
  const __m256i b = _mm256_set1_epi8(byte);
  v[0] = _mm256_blendv_epi8(v[0], b, Expand32(static_cast<uint32_t>(bits)));
  v[1] = _mm256_blendv_epi8(v[1], b, Expand32(static_cast<uint32_t>(bits >> 32)));
}

// REPLACE$ of a needle of two or three bytes that cannot overlap itself,
// by one no longer, without a branch a match: each block's matches come
// from the filter's masks (which compare every byte of such a needle), the
// replacement's bytes are put in place by blends, and the bytes it drops
// are packed out 8 at a time by a shuffle from a table. Bits for a match
// that runs into the next block are carried over to it.
template <bool kThree>
MULTAB_TARGET_AVX2 char* ReplaceShort(const Filter& filter, char* write, const char* read,
                                      const char* end, const char* search, size_t m,
                                      const char* replacement, size_t r) {
  const Filter f = filter;  // a copy of its own, which the stores cannot change
  const char* s = read;
  uint64_t carry = 0;  // the matches of the block before
  for (; static_cast<size_t>(end - s) >= 128 + m; s += 64) {
    __m256i v[2] = {Load32(s), Load32(s + 32)};
    const uint64_t starts = uint64_t{Mask32(Candidates<kThree>(s, f))} |
                            uint64_t{Mask32(Candidates<kThree>(s + 32, f))} << 32;
    // Bit i of part[k]: byte i is byte k of a match.
    const uint64_t part[3] = {starts, starts << 1 | carry >> 63, starts << 2 | carry >> 62};
    carry = starts;
    uint64_t dropped = 0;
    for (size_t k = 0; k < m; ++k) {
      if (k < r) {
        PutWhere(v, part[k], replacement[k]);
      } else {
        dropped |= part[k];
      }
    }
    if (r == m) {
      Store32(write, v[0]);
      Store32(write + 32, v[1]);
      write += 64;
      continue;
    }
    const __m128i quarters[4] = {_mm256_castsi256_si128(v[0]), _mm256_extracti128_si256(v[0], 1),
                                 _mm256_castsi256_si128(v[1]), _mm256_extracti128_si256(v[1], 1)};
    for (int g = 0; g < 8; ++g) {
      const unsigned drop = (dropped >> (8 * g)) & 0xff;
      __m128i bytes = quarters[g / 2];
      if (g % 2 != 0) bytes = _mm_srli_si128(bytes, 8);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(write),
                       _mm_shuffle_epi8(bytes, Load16(kSqueeze.shuffle[drop].data())));
      write += kSqueeze.size[drop];
    }
  }
  read = s;
  // The rest of a match that began in the last block.
  const size_t into = (carry >> 63 & 1) != 0 ? 1 : m == 3 && (carry >> 62 & 1) != 0 ? 2 : 0;
  if (into != 0) {
    for (size_t k = into; k < m; ++k) {
      if (k < r) *write++ = replacement[k];
    }
    read += m - into;
  }
  return plain::Replace(write, read, end, search, m, replacement, r);
}

template <bool kThree>
MULTAB_TARGET_AVX2 const char* FindWith(const Filter& filter, const char* haystack, size_t n,
                                        const char* needle, size_t m) {
  const Filter f = filter;  // a copy of its own, which the stores cannot change
  const char* s = haystack;
  const char* const last_start = haystack + (n - m);
  size_t compared = 0;
  // While the rarest byte turns up in few blocks, it is looked for alone
  // first: one aligned load a vector, as memchr does, where the filter
  // needs two and splits cache lines with one of them. Where it turns up in
  // more than a quarter of the blocks, the filter goes on without it.
  bool rare_first = true;
  size_t blocks = 0, rare_blocks = 0;
  // 128 starts at a time; the few blocks with a candidate are filtered
  // again, 64 starts at a time, for their masks.
  for (; s + 128 <= last_start + 1; s += 128) {
    if (rare_first) {
      const char* const from = s;
      s = FirstBlockWithByte(s, last_start + 1, f.places[0], f.byte[0]);
      if (s + 128 > last_start + 1) break;
      blocks += static_cast<size_t>(s - from) / 128 + 1;
      rare_first = 4 * ++rare_blocks <= blocks + 16;
    } else {
      PrefetchAhead(s);
      PrefetchAhead(s + 64);
    }
    if (!AnyCandidate128<kThree>(s, f)) continue;
    for (size_t half = 0; half < 2; ++half) {
      for (uint64_t mask = Candidates64<kThree>(s + 64 * half, f); mask != 0; mask &= mask - 1) {
        const char* at = s + 64 * half + LowestBit(mask);
        if (MatchesAt(at, haystack + n, needle, m, f)) return at;
        compared += m;
      }
    }
    if (FailingLate(compared, static_cast<size_t>(s - haystack))) {
      return plain::TwoWay(s + 128, static_cast<size_t>(haystack + n - s - 128), needle, m);
    }
  }
  const char* hit = nullptr;
  if (FindIn64Starts(
          s, haystack, n, needle, m, compared,
          [&](const char* starts) { return Candidates64<kThree>(starts, f); },
          [&](const char* at) { return MatchesAt(at, haystack + n, needle, m, f); }, hit)) {
    return hit;
  }
  return s <= last_start ? sse2::Find(s, static_cast<size_t>(haystack + n - s), needle, m)
                         : nullptr;
}

// One pass (ReplaceByFilter), in which blocks of 128 starts without a
// candidate, while nothing is pending, are copied whole, in as few
// instructions as a copy, or only scanned where the text is rewritten in
// place and has not moved.
template <bool kThree>
MULTAB_TARGET_AVX2 char* ReplaceWith(const Filter& filter, char* write, const char* read,
                                     const char* end, const char* search, size_t m,
                                     const char* replacement, size_t r) {
  const Filter f = filter;  // a copy of its own, which the stores cannot change
  auto pass_over = [&](const char*& s, char*& to, const char*& from) MULTAB_TARGET_AVX2 {
    PrefetchAhead(s);
    if (from != s || (to != from && !MayStoreWholeBlocks(to, from))) return true;
    const bool copy = to != from;
    for (; static_cast<size_t>(end - s) >= 128 + m && !AnyCandidate128<kThree>(s, f); s += 128) {
      PrefetchAhead(s + 64);
      PrefetchAhead(s + 128);
      if (copy) {
        const __m256i v[4] = {Load32(s), Load32(s + 32), Load32(s + 64), Load32(s + 96)};
        for (size_t k = 0; k < 4; ++k) Store32(to + 32 * k, v[k]);
        to += 128;
      }
    }
    if (!copy) to += s - from;
    from = s;
    return static_cast<size_t>(end - s) >= 128 + m;
  };
  return ReplaceByFilter<Vec32>(
      write, read, end, search, m, replacement, r,
      [&](const char* s) { return Candidates64<kThree>(s, f); },
      [&](const char* at) { return MatchesAt(at, end, search, m, f); }, pass_over);
}

}  // namespace

namespace {

// Find past the first 64 places.
MULTAB_NOINLINE MULTAB_TARGET_AVX2 const char* FindFar(const char* haystack, size_t n,
                                                       const char* needle, size_t m) {
  const Filter f = MakeFilter(needle, m);
  // Back by up to 31 starts that FindNear has ruled out, so that the loads
  // of the first probe byte are aligned and only the others split lines.
  const size_t back = (reinterpret_cast<uintptr_t>(haystack + 64) + f.places[0]) % 32;
  const char* const from = haystack + 64 - back;
  return f.three ? FindWith<true>(f, from, n - 64 + back, needle, m)
                 : FindWith<false>(f, from, n - 64 + back, needle, m);
}

}  // namespace

namespace {

// Find in a text longer than FindShort takes: the first 64 places by
// FindNear, then the filter. Out of line, so that a short text's search
// pays for none of its registers.
MULTAB_NOINLINE MULTAB_TARGET_AVX2 const char* FindLong(const char* haystack, size_t n,
                                                        const char* needle, size_t m) {
  if (m == 1) return static_cast<const char*>(std::memchr(haystack, needle[0], n));
  if (const char* hit = sse2::FindNear(haystack, n, needle, m)) return hit;
  return n - m + 1 <= 64 ? nullptr : FindFar(haystack, n, needle, m);
}

}  // namespace

MULTAB_TARGET_AVX2 const char* Find(const char* haystack, size_t n, const char* needle, size_t m) {
  if (n - m + 1 > kShortStarts) return FindLong(haystack, n, needle, m);
  return m == 1 ? FindByteShort<Vec32>(haystack, n, needle[0])
                : FindShort<Vec32>(haystack, n, needle, m);
}

MULTAB_TARGET_AVX2 char* Replace(char* write, const char* read, const char* end, const char* search,
                                 size_t m, const char* replacement, size_t r) {
  if (m == 1 && r == 1) return ReplaceEachByte<Vec32>(write, read, end, search[0], replacement[0]);
  if (m < 2) return plain::Replace(write, read, end, search, m, replacement, r);
  if (static_cast<size_t>(end - read) <= kShortStarts) {
    return ReplaceInShortText<Vec32>(write, read, end, search, m, replacement, r);
  }
  const Filter f = MakeFilter(search, m);
  if (f.whole && r <= m && CannotOverlap(search, m)) {
    return f.three ? ReplaceShort<true>(f, write, read, end, search, m, replacement, r)
                   : ReplaceShort<false>(f, write, read, end, search, m, replacement, r);
  }
  return f.three ? ReplaceWith<true>(f, write, read, end, search, m, replacement, r)
                 : ReplaceWith<false>(f, write, read, end, search, m, replacement, r);
}

MULTAB_TARGET_AVX2 size_t CountByte(const char* p, size_t n, char byte) {
  size_t i = 0;
  const size_t count = CountByteInVectors<Vec32>(p, n, byte, i);
  return count + sse2::CountByte(p + i, n - i, byte);
}

// A byte replaced by two, 16 bytes at a time without a branch: each half
// spread by one shuffle from the table and stored whole. Longer
// replacements as SSE2 does it, 32 bytes at a time.
MULTAB_TARGET_AVX2 char* ReplaceByte(char* write, const char* read, const char* end, char from,
                                     const char* to, size_t r) {
  uint64_t word = 0;
  std::memcpy(&word, to, r);
  const __m256i wanted = _mm256_set1_epi8(from);
  if (r == 2) {
    // The replacement's bytes in lanes 8 and 9 beside either half of a block.
    const __m128i word_low = _mm_set_epi64x(0, static_cast<int64_t>(word));
    const __m128i word_high = _mm_set_epi64x(static_cast<int64_t>(word), 0);
    for (; read + 16 <= end; read += 16) {
      const __m128i v = Load16(read);
      const unsigned mask = Mask16(_mm_cmpeq_epi8(v, _mm256_castsi256_si128(wanted)));
      const unsigned low = mask & 0xff, high = mask >> 8;
      Store16(write, _mm_shuffle_epi8(_mm_unpacklo_epi64(v, word_low),
                                      Load16(kSpread.shuffle[low].data())));
      write += kSpread.size[low];
      Store16(write, _mm_shuffle_epi8(_mm_unpackhi_epi64(v, word_high),
                                      Load16(kSpread.shuffle[high].data())));
      write += kSpread.size[high];
    }
    return plain::ReplaceByte(write, read, end, from, to, r);
  }
  ReplaceByteInVectors<Vec32>(write, read, end, from, word, r);
  return sse2::ReplaceByte(write, read, end, from, to, r);
}

}  // namespace multab_strings::avx2
#endif
