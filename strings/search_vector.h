// The search and replace kernels that read the same for 16-, 32- and
// 64-byte vectors, written once over the vector steps of simd.h (Vec16,
// Vec32, Vec64). search_sse2.cpp includes this for SSE2, search_avx2.cpp
// between MULTAB_AVX2_BEGIN and MULTAB_AVX2_END for AVX2, search_avx512.cpp
// between MULTAB_AVX512_BEGIN and MULTAB_AVX512_END for AVX-512. Everything
// here has internal linkage, so that the builds of a template never meet.
// Where V::kMaskedLoads, a short text's last vector is a masked load of the
// bytes left, in place of the narrower vectors.

#ifndef MULTAB_STRINGS_SEARCH_VECTOR_H
#define MULTAB_STRINGS_SEARCH_VECTOR_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kernels.h"

#if MULTAB_SSE2
namespace multab_strings {
namespace {  // one build per instruction set that includes it

// Texts of up to this many places where a match may start are searched by
// FindShort, which costs nothing to set up.
inline constexpr size_t kShortStarts = 256;

// Whether a[0, k) and b[0, k) hold the same bytes, for sizeof(Word) <= k
// <= 2 sizeof(Word): one load from each end of each, which overlap where k
// is less than twice the word.
template <typename Word>
inline bool SameEnds(const char* a, const char* b, size_t k) {
  Word a0, a1, b0, b1;
  std::memcpy(&a0, a, sizeof(Word));
  std::memcpy(&b0, b, sizeof(Word));
  std::memcpy(&a1, a + k - sizeof(Word), sizeof(Word));
  std::memcpy(&b1, b + k - sizeof(Word), sizeof(Word));
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Whether a[0, k) and b[0, k) hold the same bytes: up to 16 by SameEnds,
// memcmp past that.
inline bool SameBytes(const char* a, const char* b, size_t k) {
  if (k >= 8) return k > 16 ? std::memcmp(a, b, k) == 0 : SameEnds<uint64_t>(a, b, k);
  if (k >= 4) return SameEnds<uint32_t>(a, b, k);
  if (k >= 2) return SameEnds<uint16_t>(a, b, k);
  return k == 0 || *a == *b;
}

// The first of the starts s + i, for bit i set in `mask`, at which
// needle[0, m) lies, whose first and last bytes are known to agree; or null.
template <typename Bits>
inline const char* FirstMatch(const char* s, Bits mask, const char* needle, size_t m) {
  for (; mask != 0; mask &= mask - 1) {
    const char* at = s + LowestBit(mask);
    if (SameBytes(at + 1, needle + 1, m - 2)) return at;
  }
  return nullptr;
}

// FindShort for fewer than 16 starts. A text of 16 bytes or more is read in
// two vectors, one from each end, and the masks of its first and last
// bytes are lined up by a shift; a shorter one byte by byte.
inline const char* FindFew(const char* h, size_t n, const char* needle, size_t m) {
  const size_t starts = n - m + 1;
  if (n >= 16) {
    const uint32_t first = Mask16(_mm_cmpeq_epi8(Load16(h), _mm_set1_epi8(needle[0])));
    const uint32_t last = Mask16(_mm_cmpeq_epi8(Load16(h + n - 16), _mm_set1_epi8(needle[m - 1])));
    // Bit k of `last` is byte n - 16 + k, the last byte of start k + starts - 16.
    return FirstMatch(h, first & (last >> (16 - starts)) & ((1u << starts) - 1), needle, m);
  }
  for (size_t i = 0; i < starts; ++i) {
    if (h[i] == needle[0] && h[i + m - 1] == needle[m - 1] &&
        SameBytes(h + i + 1, needle + 1, m - 2)) {
      return h + i;
    }
  }
  return nullptr;
}

// Bit i set where start at + i has the needle's first and last bytes.
template <typename V>
inline typename V::Bits EndsAgree(const char* at, size_t m, typename V::Vector first,
                                  typename V::Vector last) {
  return V::Mask(V::And(V::Equal(V::Load(at), first), V::Equal(V::Load(at + m - 1), last)));
}

// EndsAgree for the starts of `live` alone (V::FirstLanes), whose bytes are
// all that is read.
template <typename V>
inline typename V::Bits EndsAgreeFirst(const char* at, size_t m, typename V::Vector first,
                                       typename V::Vector last, typename V::Bits live) {
  return V::Mask(V::And(V::Equal(V::LoadFirst(at, live), first),
                        V::Equal(V::LoadFirst(at + m - 1, live), last))) &
         live;
}

template <typename V>
const char* FindShort(const char* h, size_t n, const char* needle, size_t m);

// FindShort in a call of its own, whose registers its caller's loop doesn't
// pay for.
template <typename V>
MULTAB_NOINLINE const char* FindShortOutOfLine(const char* h, size_t n, const char* needle,
                                               size_t m) {
  return FindShort<V>(h, n, needle, m);
}

// The first occurrence of needle[0, m) in h[0, n), 2 <= m <= n, for a short
// text: candidates by the needle's first and last bytes, a vector of starts
// at a time, the last starts by a vector that ends with the text, and each
// candidate's other bytes compared in place. One pass, no set-up.
template <typename V>
const char* FindShort(const char* h, size_t n, const char* needle, size_t m) {
  constexpr size_t kWidth = V::kBytes;
  const size_t starts = n - m + 1;
  if constexpr (V::kMaskedLoads) {
    // Each candidate compared whole by one masked load (a needle of two has
    // been by its ends, one of three needs its middle byte), which leaves
    // the loop without a call: its vectors then stay in registers. Fewer starts
    // than a vector are read by masked loads, more by whole vectors, the
    // last of which ends with the text, whose loads wait for no mask.
    if (m > kWidth) return FindShortOutOfLine<typename V::Half>(h, n, needle, m);
    using Bits = typename V::Bits;
    const Bits whole = V::FirstLanes(m);
    const typename V::Vector word = V::LoadFirst(needle, whole);
    auto first_match = [&](const char* s, Bits mask) -> const char* {
      for (; mask != 0; mask &= mask - 1) {
        const char* at = s + LowestBit(mask);
        if (m == 2 ||
            (m == 3 ? at[1] == needle[1]
                    : (V::Mask(V::Equal(V::LoadFirst(at, whole), word)) & whole) == whole)) {
          return at;
        }
      }
      return nullptr;
    };
    const typename V::Vector first = V::Splat(needle[0]), last = V::Splat(needle[m - 1]);
    if (starts < kWidth) {
      return first_match(h, EndsAgreeFirst<V>(h, m, first, last, V::FirstLanes(starts)));
    }
    size_t i = 0;
    for (; i + kWidth <= starts; i += kWidth) {
      if (const char* hit = first_match(h + i, EndsAgree<V>(h + i, m, first, last))) return hit;
    }
    if (i == starts) return nullptr;
    const size_t back = starts - kWidth;
    return first_match(h + back, EndsAgree<V>(h + back, m, first, last) & ~Bits{0} << (i - back));
  }
  if (starts < kWidth) {
    if constexpr (std::is_void_v<typename V::Half>) {
      return FindFew(h, n, needle, m);
    } else {
      return FindShort<typename V::Half>(h, n, needle, m);
    }
  }
  const typename V::Vector first = V::Splat(needle[0]), last = V::Splat(needle[m - 1]);
  size_t i = 0;
  for (; i + kWidth <= starts; i += kWidth) {
    if (const char* hit = FirstMatch(h + i, EndsAgree<V>(h + i, m, first, last), needle, m)) {
      return hit;
    }
  }
  if (i == starts) return nullptr;
  // The starts from i on, in the vector of the last kWidth starts.
  const size_t back = starts - kWidth;
  return FirstMatch(h + back,
                    EndsAgree<V>(h + back, m, first, last) & ~typename V::Bits{0} << (i - back),
                    needle, m);
}

// The first `byte` in h[0, n) for a short text, or null: a vector at a
// time, the last bytes by a vector that ends with the text.
template <typename V>
const char* FindByteShort(const char* h, size_t n, char byte) {
  constexpr size_t kWidth = V::kBytes;
  if constexpr (V::kMaskedLoads) {
    if (n < kWidth) {
      const typename V::Bits live = V::FirstLanes(n);
      const typename V::Bits mask = V::Mask(V::Equal(V::LoadFirst(h, live), V::Splat(byte))) & live;
      return mask == 0 ? nullptr : h + LowestBit(mask);
    }
  } else if (n < kWidth) {
    if constexpr (!std::is_void_v<typename V::Half>) {
      return FindByteShort<typename V::Half>(h, n, byte);
    } else {
      for (size_t i = 0; i < n; ++i) {
        if (h[i] == byte) return h + i;
      }
      return nullptr;
    }
  }
  const typename V::Vector wanted = V::Splat(byte);
  size_t i = 0;
  for (; i + kWidth <= n; i += kWidth) {
    if (const typename V::Bits mask = V::Mask(V::Equal(V::Load(h + i), wanted))) {
      return h + i + LowestBit(mask);
    }
  }
  if (i == n) return nullptr;
  // Bit k of the last vector's mask is byte n - kWidth + k; those before i
  // were looked at.
  const typename V::Bits mask =
      V::Mask(V::Equal(V::Load(h + n - kWidth), wanted)) >> (i - (n - kWidth));
  return mask == 0 ? nullptr : h + i + LowestBit(mask);
}

// Whether the copies from `read` to `write` may store whole vectors (up to
// 64 bytes) however few of their bytes they need: `write` lies in another
// buffer, which has 64 bytes of slack, or 64 bytes or more before `read`, so
// that what they overwrite has been read already.
inline bool MayStoreWholeBlocks(const char* write, const char* read) {
  const auto w = reinterpret_cast<uintptr_t>(write), r = reinterpret_cast<uintptr_t>(read);
  return w > r || r - w >= 64;
}

// 64 bytes, all loaded before any is stored.
template <typename V>
inline void CopyBlock(char* to, const char* from) {
  constexpr size_t kVectors = 64 / V::kBytes;
  typename V::Vector v[kVectors];
  for (size_t k = 0; k < kVectors; ++k) v[k] = V::Load(from + k * V::kBytes);
  for (size_t k = 0; k < kVectors; ++k) V::Store(to + k * V::kBytes, v[k]);
}

// The replacement in the first lanes of a vector, where it fits in one.
template <typename V>
inline typename V::Vector PaddedReplacement(const char* replacement, size_t r) {
  char padded[V::kBytes] = {};
  if (r <= V::kBytes) std::memcpy(padded, replacement, r);
  return V::Load(padded);
}

// REPLACE$'s step for a block of 64 starts from `s`: each candidate in
// `mask` that `matches` confirms is replaced, the bytes before it copied,
// and then the bytes of the block that no match took; `read` and `write`
// move on to the block's end. Where MayStoreWholeBlocks allows, the copies
// between matches and a replacement that fits in a vector are whole
// vectors, so that a match costs no call and few branches. `compared`
// counts the bytes of candidates that failed.
template <typename V, typename Matches>
inline void ReplaceInBlock(const char* s, uint64_t mask, Matches matches, char*& write,
                           const char*& read, size_t m, const char* replacement, size_t r,
                           typename V::Vector padded_replacement, size_t& compared) {
  for (; mask != 0; mask &= mask - 1) {
    const char* at = s + LowestBit(mask);
    if (at < read) continue;  // inside the match before
    if (!matches(at)) {
      compared += m;
      continue;
    }
    const auto gap = static_cast<size_t>(at - read);
    if (MayStoreWholeBlocks(write, read)) {
      CopyBlock<V>(write, read);  // gap < 64: at and read lie in this block
      write += gap;
      if (r <= V::kBytes) {
        V::Store(write, padded_replacement);
      } else {
        CopyForward(write, replacement, r);
      }
    } else {
      if (write != read) CopyForward(write, read, gap);
      write += gap;
      CopyForward(write, replacement, r);
    }
    write += r;
    read = at + m;
  }
  if (read < s + 64) {
    const auto rest = static_cast<size_t>(s + 64 - read);
    if (MayStoreWholeBlocks(write, read)) {
      CopyBlock<V>(write, read);
    } else if (write != read) {
      CopyForward(write, read, rest);
    }
    write += rest;
    read = s + 64;
  }
}

// Whether candidates that failed have cost so many compares, against the
// bytes passed, that the rest goes to two-way to keep the search linear.
inline bool FailingLate(size_t compared, size_t passed) { return compared > 4 * passed + 4096; }

// REPLACE$ of a text past the short ones, in one pass: every match taken
// from the filter's masks (`candidates`, 64 starts from a place) as they are
// made and confirmed by `matches`, each block of 64 bytes copied once it
// has been scanned (ReplaceInBlock); the loop stops 128 bytes before the end
// so that whole-vector loads stay in the text, and the plain loop takes the
// rest, or all that is left where candidates keep failing late. Before each
// block, `pass_over(s, write, read)` may move all three past blocks that it
// finds without a candidate; false where it leaves too few bytes for one.
template <typename V, typename Candidates, typename Matches, typename PassOver>
char* ReplaceByFilter(char* write, const char* read, const char* end, const char* search, size_t m,
                      const char* replacement, size_t r, Candidates candidates, Matches matches,
                      PassOver pass_over) {
  const typename V::Vector padded_replacement = PaddedReplacement<V>(replacement, r);
  const char* const begin = read;
  size_t compared = 0;
  for (const char* s = read; static_cast<size_t>(end - s) >= 128 + m; s += 64) {
    if (!pass_over(s, write, read)) break;
    ReplaceInBlock<V>(s, candidates(s), matches, write, read, m, replacement, r, padded_replacement,
                      compared);
    if (FailingLate(compared, static_cast<size_t>(s - begin))) break;
  }
  return plain::Replace(write, read, end, search, m, replacement, r);
}

// The search's step for blocks of 64 starts from `s` while 64 are left
// before `last_start`: each candidate of `candidates(s)` that `matches`
// confirms is the match; where they keep failing late, two-way takes the
// rest. True when the search is over, with its result in `hit`; false with
// `s` at the first start not yet looked at.
template <typename Candidates, typename Matches>
inline bool FindIn64Starts(const char*& s, const char* haystack, size_t n, const char* needle,
                           size_t m, size_t& compared, Candidates candidates, Matches matches,
                           const char*& hit) {
  const char* const last_start = haystack + (n - m);
  for (; s + 64 <= last_start + 1; s += 64) {
    for (uint64_t mask = candidates(s); mask != 0; mask &= mask - 1) {
      const char* at = s + LowestBit(mask);
      if (matches(at)) {
        hit = at;
        return true;
      }
      compared += m;
    }
    if (FailingLate(compared, static_cast<size_t>(s - haystack))) {
      hit = plain::TwoWay(s + 64, static_cast<size_t>(haystack + n - s - 64), needle, m);
      return true;
    }
  }
  return false;
}

// The count of `byte` in the whole vectors at the start of p[0, n), with i
// left past them: each match adds 1 to its lane, and every 255
// vectors (before a lane can wrap) the lanes are added up.
template <typename V>
inline size_t CountByteInVectors(const char* p, size_t n, char byte, size_t& i) {
  const typename V::Vector wanted = V::Splat(byte);
  size_t count = 0;
  while (i + V::kBytes <= n) {
    typename V::Vector lanes = V::Zero();
    for (size_t k = 0; k < 255 && i + V::kBytes <= n; ++k, i += V::kBytes) {
      lanes = V::CountWhere(lanes, V::Equal(V::Load(p + i), wanted));
    }
    count += V::SumOfBytes(lanes);
  }
  return count;
}

// The replacement of a byte by r <= 8 bytes (`word`), a vector at a time
// while two are left before `end`, since the bytes after a match start
// anywhere in the vector: the bytes between two matches go in one vector
// store and the replacement in one 8-byte store, which the slack behind the
// output allows, so that dense matches cost a few instructions each.
template <typename V>
inline void ReplaceByteInVectors(char*& write, const char*& read, const char* end, char from,
                                 uint64_t word, size_t r) {
  const typename V::Vector wanted = V::Splat(from);
  for (; read + 2 * V::kBytes <= end; read += V::kBytes) {
    const char* segment = read;
    for (typename V::Bits mask = V::Mask(V::Equal(V::Load(read), wanted)); mask != 0;
         mask &= mask - 1) {
      const char* hit = read + LowestBit(mask);
      V::Store(write, V::Load(segment));
      write += hit - segment;
      std::memcpy(write, &word, 8);
      write += r;
      segment = hit + 1;
    }
    V::Store(write, V::Load(segment));
    write += read + V::kBytes - segment;
  }
}

// Copies read[0, end) to `write` with every `from` byte turned into `to`,
// a vector at a time; the last bytes by a vector that ends with the text,
// where what it stores again is still to be read or was read already.
template <typename V>
char* ReplaceEachByte(char* write, const char* read, const char* end, char from, char to) {
  constexpr size_t kWidth = V::kBytes;
  const auto n = static_cast<size_t>(end - read);
  if constexpr (V::kMaskedLoads) {
    const typename V::Vector wanted = V::Splat(from), replacement = V::Splat(to);
    for (size_t i = 0; i < n; i += kWidth) {
      const typename V::Bits live = V::FirstLanes(n - i);
      const typename V::Vector v = V::LoadFirst(read + i, live);
      V::StoreFirst(write + i, live, V::Select(V::Equal(v, wanted), replacement, v));
    }
    return write + n;
  }
  if (n < kWidth) {
    if constexpr (!std::is_void_v<typename V::Half>) {
      return ReplaceEachByte<typename V::Half>(write, read, end, from, to);
    } else {
      for (size_t i = 0; i < n; ++i) write[i] = read[i] == from ? to : read[i];
      return write + n;
    }
  }
  const typename V::Vector wanted = V::Splat(from), replacement = V::Splat(to);
  auto replace = [&](size_t i) {
    const typename V::Vector v = V::Load(read + i);
    V::Store(write + i, V::Select(V::Equal(v, wanted), replacement, v));
  };
  size_t i = 0;
  for (; i + kWidth <= n; i += kWidth) replace(i);
  if (i < n) {
    if (write == read || MayStoreWholeBlocks(write, read)) {
      replace(n - kWidth);
    } else {
      for (; i < n; ++i) write[i] = read[i] == from ? to : read[i];
    }
  }
  return write + n;
}

// The replace kernel's loop for a short text: each match found by
// FindShort, the bytes before it and the replacement copied inline.
template <typename V>
char* ReplaceInShortText(char* write, const char* read, const char* end, const char* search,
                         size_t m, const char* replacement, size_t r) {
  for (;;) {
    const auto rest = static_cast<size_t>(end - read);
    const char* hit = rest < m ? nullptr : FindShort<V>(read, rest, search, m);
    if (hit == nullptr) {
      if (write != read) CopyForward(write, read, rest);
      return write + rest;
    }
    const auto gap = static_cast<size_t>(hit - read);
    if (write != read) CopyForward(write, read, gap);
    write += gap;
    CopyForward(write, replacement, r);
    write += r;
    read = hit + m;
  }
}

}  // namespace
}  // namespace multab_strings
#endif

#endif  // MULTAB_STRINGS_SEARCH_VECTOR_H
