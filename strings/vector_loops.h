// The loops of the case, reverse and last-byte kernels (and the search for
// a path's last "/" and ".") written once over the vector steps of simd.h
// (Vec16, Vec32, Vec64). case_sse2.cpp, reverse_sse2.cpp and
// last_byte_sse2.cpp include this for SSE2, their avx2 files between
// MULTAB_AVX2_BEGIN and MULTAB_AVX2_END for AVX2, case_avx512.cpp between
// MULTAB_AVX512_BEGIN and MULTAB_AVX512_END for AVX-512. Everything here
// has internal linkage, so that the builds of a template never meet.
//
// A value shorter than a vector goes to the loop of the half width, and
// below 16 bytes to the word steps of words.h: no call, and no loop a byte.
// MCASE$'s loop ends in one masked vector where V::kMaskedLoads.

#ifndef MULTAB_STRINGS_VECTOR_LOOPS_H
#define MULTAB_STRINGS_VECTOR_LOOPS_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernels.h"
#include "simd.h"
#include "words.h"

#if MULTAB_SSE2
namespace multab_strings {
namespace {  // one build per instruction set that includes it

// The vector with bit 5 flipped in every byte from `from` to from + 25.
template <typename V>
typename V::Vector FlippedCase(typename V::Vector v, char from) {
  return V::Xor(v, V::Where(V::InRange(v, from, 26), V::Splat(0x20)));
}

// FlipCase of n < V::kBytes bytes: by two overlapping vectors of half the
// width, each loaded before either is stored (`dst` may be `src`), or by
// the words of words.h below 16 bytes.
template <typename V>
void FlipCaseShort(char* dst, const char* src, size_t n, char from) {
  if constexpr (std::is_void_v<typename V::Half>) {
    FlipCaseUnder16(dst, src, n, from);
  } else {
    using H = typename V::Half;
    if (n < H::kBytes) {
      FlipCaseShort<H>(dst, src, n, from);
      return;
    }
    const typename H::Vector head = H::Load(src), tail = H::Load(src + n - H::kBytes);
    H::Store(dst, FlippedCase<H>(head, from));
    H::Store(dst + n - H::kBytes, FlippedCase<H>(tail, from));
  }
}

template <typename V>
void FlipCaseBlocks(char* dst, const char* src, size_t n, char from) {
  size_t i = 0;
  for (; i + V::kBytes <= n; i += V::kBytes) {
    V::Store(dst + i, FlippedCase<V>(V::Load(src + i), from));
  }
  FlipCaseShort<V>(dst + i, src + i, n - i, from);
}

// The first letters of words in a block of 64 bytes, from its letters (L)
// and separators (S); every other byte (O) keeps the in-word flag as it
// was. The flag after byte i is W[i] = L[i] | (O[i] & W[i-1]), the carry
// chain of an addition with generate L and propagate O, so (L|O) + L +
// carry computes it for all 64 bytes at once. A letter is a word's first
// where the flag before it is clear. `in_word` comes in as the flag before
// the block and goes out as the flag after it.
inline uint64_t WordStarts(uint64_t letters, uint64_t separators, bool& in_word) {
  const uint64_t others = ~(letters | separators);
  const uint64_t a = letters | others;
  uint64_t sum = a + letters;
  bool carry_out = sum < a;
  sum += uint64_t{in_word};
  carry_out |= sum < uint64_t{in_word};
  const uint64_t in_word_before = sum ^ a ^ letters;  // bit i: the flag before byte i
  in_word = carry_out;
  return letters & ~in_word_before;
}

// 64 bytes at a time: lowered, their letters and separators marked, and
// the first letters of words raised in the vectors before they are stored;
// the last bytes by the plain loop from the flag that the blocks leave.
template <typename V>
void MixedCaseBlocks(char* dst, const char* src, const size_t n) {
  constexpr size_t kVectors = 64 / V::kBytes;
  size_t i = 0;
  bool in_word = false;
  const typename V::Vector bit5 = V::Splat(0x20);
  // The first `live` lanes of a block of one vector, or all of a block.
  auto block = [&](size_t at, [[maybe_unused]] typename V::Bits live) {
    typename V::Vector v[kVectors];
    uint64_t letters = 0, separators = 0;
    for (size_t k = 0; k < kVectors; ++k) {
      if constexpr (V::kMaskedLoads) {
        v[k] = V::LoadFirst(src + at + V::kBytes * k, live);
      } else {
        v[k] = V::Load(src + at + V::kBytes * k);
      }
      v[k] = V::Xor(v[k], V::Where(V::InRange(v[k], 'A', 26), bit5));
      const typename V::Lanes letter = V::InRange(v[k], 'a', 26);
      const typename V::Lanes not_separator = V::Or(letter, V::InRange(v[k], '0', 10));
      const typename V::Lanes separator =
          V::Or(V::InRange(v[k], '\t', 5), V::AndNot(not_separator, V::InRange(v[k], ' ', 95)));
      letters |= uint64_t{V::Mask(letter)} << (V::kBytes * k);
      separators |= uint64_t{V::Mask(separator)} << (V::kBytes * k);
    }
    const uint64_t capitals = WordStarts(letters, separators, in_word);
    for (size_t k = 0; k < kVectors; ++k) {
      const typename V::Vector raise =
          V::Where(V::Expand(static_cast<typename V::Bits>(capitals >> (V::kBytes * k))), bit5);
      if constexpr (V::kMaskedLoads) {
        V::StoreFirst(dst + at + V::kBytes * k, live, V::Xor(v[k], raise));
      } else {
        V::Store(dst + at + V::kBytes * k, V::Xor(v[k], raise));
      }
    }
  };
  for (; i + 64 <= n; i += 64) block(i, ~typename V::Bits{0});
  if constexpr (V::kMaskedLoads) {
    static_assert(kVectors == 1, "a masked block is one vector");
    if (i < n) block(i, V::FirstLanes(n - i));
  } else {
    plain::MixedCaseFrom(dst + i, src + i, n - i, in_word);
  }
}

// ReverseCopy of n < V::kBytes bytes: src's first and last half-vectors,
// reversed, become dst's last and first.
template <typename V>
void ReverseShort(char* dst, const char* src, size_t n) {
  if constexpr (std::is_void_v<typename V::Half>) {
    ReverseUnder16(dst, src, n);
  } else {
    using H = typename V::Half;
    if (n < H::kBytes) {
      ReverseShort<H>(dst, src, n);
      return;
    }
    H::Store(dst + n - H::kBytes, H::Reversed(H::Load(src)));
    H::Store(dst, H::Reversed(H::Load(src + n - H::kBytes)));
  }
}

// Each block reversed and stored at its mirrored place.
template <typename V>
void ReverseBlocks(char* dst, const char* src, size_t n) {
  size_t i = 0;
  for (; i + V::kBytes <= n; i += V::kBytes) {
    V::Store(dst + n - i - V::kBytes, V::Reversed(V::Load(src + i)));
  }
  ReverseShort<V>(dst, src + i, n - i);
}

// The last `byte` in p[0, n), or null: a vector at a time from the end, and
// the first bytes by a vector at p, which overlaps bytes already looked at.
template <typename V>
const char* LastByteBlocks(const char* p, size_t n, char byte) {
  if (n < V::kBytes) {
    if constexpr (std::is_void_v<typename V::Half>) {
      return LastByteUnder16(p, n, byte);
    } else {
      return LastByteBlocks<typename V::Half>(p, n, byte);
    }
  }
  const typename V::Vector wanted = V::Splat(byte);
  size_t end = n;
  for (; end >= V::kBytes; end -= V::kBytes) {
    const typename V::Bits hits = V::Mask(V::Equal(V::Load(p + end - V::kBytes), wanted));
    if (hits != 0) return p + end - V::kBytes + HighestBit(hits);
  }
  if (end == 0) return nullptr;
  const typename V::Bits hits = V::Mask(V::Equal(V::Load(p), wanted));
  return hits == 0 ? nullptr : p + HighestBit(hits);
}

// The last "/" in p[0, n) and the last "." after it: both bytes compared in
// each vector from the end, so that a name and its extension that fit in
// one vector cost one load; the first bytes by a vector at p, its bytes
// that were looked at already left out of its masks.
template <typename V>
SlashAndDot LastSlashAndDotBlocks(const char* p, size_t n) {
  using Bits = typename V::Bits;
  if (n < V::kBytes) {
    if constexpr (std::is_void_v<typename V::Half>) {
      return LastSlashAndDotUnder16(p, n);
    } else {
      return LastSlashAndDotBlocks<typename V::Half>(p, n);
    }
  }
  const typename V::Vector slash = V::Splat('/'), dot = V::Splat('.');
  const char* last_dot = nullptr;
  // Takes the block's last dot after its slash, if it has one, while no dot
  // is known yet; returns the bits of its slashes that `keep` leaves.
  auto look = [&](const char* block, Bits keep) {
    const typename V::Vector v = V::Load(block);
    const Bits slashes = V::Mask(V::Equal(v, slash)) & keep;
    Bits dots = V::Mask(V::Equal(v, dot)) & keep;
    // Past the highest bit, the shift leaves 0: every bit cleared.
    if (slashes != 0) dots &= ~((Bits{2} << HighestBit(slashes)) - 1);
    if (last_dot == nullptr && dots != 0) last_dot = block + HighestBit(dots);
    return slashes;
  };
  size_t end = n;
  for (; end >= V::kBytes; end -= V::kBytes) {
    const char* const block = p + end - V::kBytes;
    if (const Bits slashes = look(block, ~Bits{0})) return {block + HighestBit(slashes), last_dot};
  }
  if (end == 0) return {nullptr, last_dot};
  const Bits slashes = look(p, (Bits{1} << end) - 1);
  return {slashes == 0 ? nullptr : p + HighestBit(slashes), last_dot};
}

}  // namespace
}  // namespace multab_strings
#endif

#endif  // MULTAB_STRINGS_VECTOR_LOOPS_H
