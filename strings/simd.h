// Which vector instructions the string functions may use, and the SSE2
// loads and stores that their kernels share.
//   MULTAB_SSE2: the compiler targets SSE2 (every x86-64, an i686 build with
//     -msse2; MSVC says so by _M_X64 alone), unless MULTAB_NO_SIMD is
//     defined, which leaves the plain loops alone to be built and tested.
//   MULTAB_AVX2: AVX2 kernels are built beside the SSE2 ones and used where
//     the running CPU has AVX2 (kernels.cpp asks it once). x86-64 only, with
//     a compiler that builds a function for AVX2 in an SSE2 build: GCC and
//     Clang by their target attribute, MSVC by its intrinsics alone.
//     Emscripten's SSE2 is a translation to wasm SIMD, which has no AVX2.
//   MULTAB_AVX512: AVX-512 kernels (F, BW and VL, with BMI2) beside those,
//     where AVX2's are built, used where the CPU has them and the system
//     saves their mask and 512-bit registers.

#ifndef MULTAB_STRINGS_SIMD_H
#define MULTAB_STRINGS_SIMD_H

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(MULTAB_NO_SIMD)
#define MULTAB_SSE2 1
#include <emmintrin.h>
#else
#define MULTAB_SSE2 0
#endif

#if MULTAB_SSE2 && (defined(__x86_64__) || defined(_M_X64)) && !defined(__EMSCRIPTEN__) && \
    (defined(__GNUC__) || defined(_MSC_VER))
#define MULTAB_AVX2 1
// GCC 12's AVX-512 intrinsics start their results from a vector they leave
// unset on purpose, which its warnings take for a fault where they are
// inlined; the warnings are off in its headers alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#if defined(__GNUC__)
#define MULTAB_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define MULTAB_TARGET_AVX2
#endif
#else
#define MULTAB_AVX2 0
#endif

#if MULTAB_AVX2
#define MULTAB_AVX512 1
#if defined(__GNUC__)
#define MULTAB_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,bmi,bmi2")))
#else
#define MULTAB_TARGET_AVX512
#endif
#else
#define MULTAB_AVX512 0
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

// Keeps a function out of its callers, so that their quick paths do not
// pay for the registers and stack frame of its loops.
#if defined(_MSC_VER) && !defined(__clang__)
#define MULTAB_NOINLINE __declspec(noinline)
#else
#define MULTAB_NOINLINE __attribute__((noinline))
#endif

namespace multab_strings {

// The place of the lowest set bit of a mask that is not 0, and of the
// highest: one instruction each, by MSVC's name for it or GCC's and Clang's.
inline unsigned LowestBit(uint64_t mask) {
#if defined(_MSC_VER) && !defined(__clang__)
  unsigned long at = 0;
  _BitScanForward64(&at, mask);
  return at;
#else
  return static_cast<unsigned>(__builtin_ctzll(mask));
#endif
}

inline unsigned LowestBit(uint32_t mask) {
#if defined(_MSC_VER) && !defined(__clang__)
  unsigned long at = 0;
  _BitScanForward(&at, mask);
  return at;
#else
  return static_cast<unsigned>(__builtin_ctz(mask));
#endif
}

inline unsigned HighestBit(uint32_t mask) {
#if defined(_MSC_VER) && !defined(__clang__)
  unsigned long at = 0;
  _BitScanReverse(&at, mask);
  return at;
#else
  return static_cast<unsigned>(31 - __builtin_clz(mask));
#endif
}

inline unsigned HighestBit(uint64_t mask) {
#if defined(_MSC_VER) && !defined(__clang__)
  unsigned long at = 0;
  _BitScanReverse64(&at, mask);
  return at;
#else
  return static_cast<unsigned>(63 - __builtin_clzll(mask));
#endif
}

}  // namespace multab_strings

#if MULTAB_SSE2
namespace multab_strings {

inline __m128i Load16(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store16(char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Asks for the line kPrefetchAhead bytes past `p` to be brought into the
// cache. The search filters load every line twice, at two places of the
// needle, which on a long text leaves the CPU's own prefetcher behind. A
// hint only: it never faults, past the text's end included.
constexpr uintptr_t kPrefetchAhead = 4096;
inline void PrefetchAhead(const char* p) {
  // As a number: the address may lie past the text, where pointer
  // arithmetic is not defined.
  _mm_prefetch(reinterpret_cast<const char*>(  // NOLINT(performance-no-int-to-ptr)
                   reinterpret_cast<uintptr_t>(p) + kPrefetchAhead),
               _MM_HINT_T0);
}

// Bit i set where byte i of `v` is 0xff.
inline unsigned Mask16(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }

// The 16 bytes of `v` in reverse order. SSE2 has no byte shuffle: the bytes
// of each 16-bit lane are swapped, then the eight lanes reversed.
inline __m128i Reversed16(__m128i v) {
  v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
  v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
}

// Copies n bytes from `from` to `to`, which lies in another buffer or before
// `from` in the same one: 16 bytes at a time, each block loaded before it
// is stored, and the last few by two overlapping loads, so that nothing is
// stored past to + n and no call is made for the short copies between
// matches.
inline void CopyForward(char* to, const char* from, size_t n) {
  for (; n >= 16; n -= 16, to += 16, from += 16) Store16(to, Load16(from));
  if (n >= 8) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n >= 2) {
    uint16_t head, tail;
    std::memcpy(&head, from, 2);
    std::memcpy(&tail, from + n - 2, 2);
    std::memcpy(to, &head, 2);
    std::memcpy(to + n - 2, &tail, 2);
  } else if (n == 1) {
    *to = *from;
  }
}

// The steps of a kernel that its vector width does not change, for the
// templates that are written once for both widths (search_vector.h,
// vector_loops.h).
//   Lanes  what a compare gives: the vector of 0x00 and 0xff lanes, or a
//          mask register with AVX-512
//   Bits   an integer with a bit a lane (Mask)
//   kMaskedLoads  whether LoadFirst and StoreFirst read and write the first
//          lanes alone, which can't fault past them: the loops then end
//          in one masked vector in place of the narrower ones
struct Vec16 {
  using Vector = __m128i;
  using Lanes = __m128i;
  using Bits = uint32_t;
  using Half = void;  // no narrower vector
  static constexpr size_t kBytes = 16;
  static constexpr bool kMaskedLoads = false;
  static Vector Load(const char* p) { return Load16(p); }
  static void Store(char* p, Vector v) { Store16(p, v); }
  static Vector Splat(char byte) { return _mm_set1_epi8(byte); }
  static Vector Equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
  static Vector And(Vector a, Vector b) { return _mm_and_si128(a, b); }
  static Vector Or(Vector a, Vector b) { return _mm_or_si128(a, b); }
  static Vector Xor(Vector a, Vector b) { return _mm_xor_si128(a, b); }
  static Vector AndNot(Vector a, Vector b) { return _mm_andnot_si128(a, b); }  // ~a & b
  static Vector Zero() { return _mm_setzero_si128(); }
  // `a` in the lanes of `pick`, 0 elsewhere.
  static Vector Where(Lanes pick, Vector a) { return _mm_and_si128(pick, a); }
  // 1 added to each lane of `counts` that `where` has.
  static Vector CountWhere(Vector counts, Lanes where) { return _mm_sub_epi8(counts, where); }
  // The sum of the 16 bytes, each read as unsigned.
  static size_t SumOfBytes(Vector v) {
    const __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128());
    return static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  }
  // Each lane of `a` where `pick` is 0xff, of `b` elsewhere.
  static Vector Select(Lanes pick, Vector a, Vector b) {
    return _mm_or_si128(_mm_and_si128(pick, a), _mm_andnot_si128(pick, b));
  }
  // 0xff in each lane that holds a byte from `low` to low + count - 1.
  // Shifted so that the range becomes the `count` smallest signed bytes,
  // which one signed compare picks out.
  static Lanes InRange(Vector v, int low, int count) {
    return _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(-128 - low))),
                          _mm_set1_epi8(static_cast<char>(-128 + count)));
  }
  static Bits Mask(Lanes v) { return Mask16(v); }
  // The reverse of Mask: 0xff in lane i where bit i of `bits` is set.
  static Lanes Expand(Bits bits) {
    __m128i x = _mm_cvtsi32_si128(static_cast<int>(bits));
    x = _mm_unpacklo_epi8(x, x);   // each of the two bytes twice
    x = _mm_unpacklo_epi16(x, x);  // four times
    x = _mm_unpacklo_epi32(x, x);  // eight times: the low byte in lanes 0-7
    const __m128i bit = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    return _mm_cmpeq_epi8(_mm_and_si128(x, bit), bit);
  }
  static Vector Reversed(Vector v) { return Reversed16(v); }
};

// Bit i set where p[i] of the 16 bytes at p is `byte`: inline in its
// callers, like WhiteSpaceMask16.
inline unsigned ByteMask16(const char* p, char byte) {
  return Mask16(_mm_cmpeq_epi8(Load16(p), _mm_set1_epi8(byte)));
}

// Bit i set where p[i] of the 16 bytes at p is white space (' ' and '\t'
// to '\r'), in one compare: inline in its callers, where a call would
// cost more than the work.
inline unsigned WhiteSpaceMask16(const char* p) {
  const __m128i v = Load16(p);
  return Mask16(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), Vec16::InRange(v, '\t', 5)));
}

}  // namespace multab_strings
#endif

#if MULTAB_AVX2
namespace multab_strings {

MULTAB_TARGET_AVX2 inline __m256i Load32(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
MULTAB_TARGET_AVX2 inline void Store32(char* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
MULTAB_TARGET_AVX2 inline uint32_t Mask32(__m256i v) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(v));
}

// 0xff in lane i where bit i of `bits` is set: byte k of `bits` goes to
// lanes 8k to 8k + 7, and each lane keeps its own bit.
MULTAB_TARGET_AVX2 inline __m256i Expand32(uint32_t bits) {
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                          2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
  const __m256i bit = _mm256_set1_epi64x(static_cast<int64_t>(0x8040201008040201));
  const __m256i x = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)), spread);
  return _mm256_cmpeq_epi8(_mm256_and_si256(x, bit), bit);
}

struct Vec32 {
  using Vector = __m256i;
  using Lanes = __m256i;
  using Bits = uint32_t;
  using Half = Vec16;
  static constexpr size_t kBytes = 32;
  static constexpr bool kMaskedLoads = false;
  MULTAB_TARGET_AVX2 static Vector Load(const char* p) { return Load32(p); }
  MULTAB_TARGET_AVX2 static void Store(char* p, Vector v) { Store32(p, v); }
  MULTAB_TARGET_AVX2 static Vector Splat(char byte) { return _mm256_set1_epi8(byte); }
  MULTAB_TARGET_AVX2 static Vector Equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
  MULTAB_TARGET_AVX2 static Vector And(Vector a, Vector b) { return _mm256_and_si256(a, b); }
  MULTAB_TARGET_AVX2 static Vector Or(Vector a, Vector b) { return _mm256_or_si256(a, b); }
  MULTAB_TARGET_AVX2 static Vector Xor(Vector a, Vector b) { return _mm256_xor_si256(a, b); }
  MULTAB_TARGET_AVX2 static Vector AndNot(Vector a, Vector b) { return _mm256_andnot_si256(a, b); }
  MULTAB_TARGET_AVX2 static Vector Zero() { return _mm256_setzero_si256(); }
  MULTAB_TARGET_AVX2 static Vector Where(Lanes pick, Vector a) { return _mm256_and_si256(pick, a); }
  MULTAB_TARGET_AVX2 static Vector CountWhere(Vector counts, Lanes where) {
    return _mm256_sub_epi8(counts, where);
  }
  MULTAB_TARGET_AVX2 static size_t SumOfBytes(Vector v) {
    const __m256i sums = _mm256_sad_epu8(v, _mm256_setzero_si256());
    const __m128i pairs =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<size_t>(_mm_cvtsi128_si32(pairs)) +
           static_cast<size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(pairs, pairs)));
  }
  MULTAB_TARGET_AVX2 static Vector Select(Lanes pick, Vector a, Vector b) {
    return _mm256_blendv_epi8(b, a, pick);
  }
  MULTAB_TARGET_AVX2 static Lanes InRange(Vector v, int low, int count) {
    return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + count)),
                             _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(-128 - low))));
  }
  MULTAB_TARGET_AVX2 static Bits Mask(Lanes v) { return Mask32(v); }
  MULTAB_TARGET_AVX2 static Lanes Expand(Bits bits) { return Expand32(bits); }
  // One byte shuffle within the halves and one swap of the halves, where
  // SSE2 takes six instructions for 16 bytes.
  MULTAB_TARGET_AVX2 static Vector Reversed(Vector v) {
    const __m256i backwards =
        _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11,
                         10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, backwards), 0x4e);
  }
};

// The code between MULTAB_AVX2_BEGIN and MULTAB_AVX2_END is built for AVX2,
// templates included, so that a template written for both widths
// (search_vector.h) takes the AVX2 instructions where it is included there.
#if defined(__clang__)
#define MULTAB_AVX2_BEGIN \
  _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define MULTAB_AVX2_END _Pragma("clang attribute pop")
#elif defined(__GNUC__)
#define MULTAB_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define MULTAB_AVX2_END _Pragma("GCC pop_options")
#else
#define MULTAB_AVX2_BEGIN
#define MULTAB_AVX2_END
#endif

}  // namespace multab_strings
#endif

#if MULTAB_AVX512
namespace multab_strings {

// 64-byte vectors whose compares give mask registers, and loads and stores
// masked to the first lanes.
struct Vec64 {
  using Vector = __m512i;
  using Lanes = __mmask64;
  using Bits = uint64_t;
  using Half = Vec32;
  static constexpr size_t kBytes = 64;
  static constexpr bool kMaskedLoads = true;
  MULTAB_TARGET_AVX512 static Vector Load(const char* p) { return _mm512_loadu_si512(p); }
  MULTAB_TARGET_AVX512 static void Store(char* p, Vector v) { _mm512_storeu_si512(p, v); }
  // The first lanes, those of `live` (FirstLanes), from p; 0 in the others,
  // whose bytes are not read.
  MULTAB_TARGET_AVX512 static Vector LoadFirst(const char* p, Bits live) {
    return _mm512_maskz_loadu_epi8(live, p);
  }
  MULTAB_TARGET_AVX512 static void StoreFirst(char* p, Bits live, Vector v) {
    _mm512_mask_storeu_epi8(p, live, v);
  }
  // A bit for each of the first k lanes, all 64 from k = 64 on.
  MULTAB_TARGET_AVX512 static Bits FirstLanes(size_t k) {
    return _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(k < 64 ? k : 64));
  }
  MULTAB_TARGET_AVX512 static Vector Splat(char byte) { return _mm512_set1_epi8(byte); }
  MULTAB_TARGET_AVX512 static Lanes Equal(Vector a, Vector b) {
    return _mm512_cmpeq_epi8_mask(a, b);
  }
  MULTAB_TARGET_AVX512 static Vector And(Vector a, Vector b) { return _mm512_and_si512(a, b); }
  MULTAB_TARGET_AVX512 static Lanes And(Lanes a, Lanes b) { return a & b; }
  MULTAB_TARGET_AVX512 static Lanes Or(Lanes a, Lanes b) { return a | b; }
  MULTAB_TARGET_AVX512 static Vector Xor(Vector a, Vector b) { return _mm512_xor_si512(a, b); }
  MULTAB_TARGET_AVX512 static Lanes AndNot(Lanes a, Lanes b) { return ~a & b; }
  MULTAB_TARGET_AVX512 static Vector Zero() { return _mm512_setzero_si512(); }
  MULTAB_TARGET_AVX512 static Vector Where(Lanes pick, Vector a) {
    return _mm512_maskz_mov_epi8(pick, a);
  }
  MULTAB_TARGET_AVX512 static Vector CountWhere(Vector counts, Lanes where) {
    return _mm512_mask_sub_epi8(counts, where, counts, _mm512_set1_epi8(-1));
  }
  MULTAB_TARGET_AVX512 static size_t SumOfBytes(Vector v) {
    const __m512i sums = _mm512_sad_epu8(v, _mm512_setzero_si512());
    const __m256i halves =
        _mm256_add_epi64(_mm512_castsi512_si256(sums), _mm512_extracti64x4_epi64(sums, 1));
    const __m128i pairs =
        _mm_add_epi64(_mm256_castsi256_si128(halves), _mm256_extracti128_si256(halves, 1));
    return static_cast<size_t>(_mm_cvtsi128_si64(pairs)) +
           static_cast<size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(pairs, pairs)));
  }
  MULTAB_TARGET_AVX512 static Vector Select(Lanes pick, Vector a, Vector b) {
    return _mm512_mask_blend_epi8(pick, b, a);
  }
  MULTAB_TARGET_AVX512 static Lanes InRange(Vector v, int low, int count) {
    return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(static_cast<char>(low))),
                                  _mm512_set1_epi8(static_cast<char>(count)));
  }
  MULTAB_TARGET_AVX512 static Bits Mask(Lanes lanes) { return lanes; }
  MULTAB_TARGET_AVX512 static Lanes Expand(Bits bits) { return bits; }
};

// The code between MULTAB_AVX512_BEGIN and MULTAB_AVX512_END is built for
// AVX-512, as MULTAB_AVX2_BEGIN's is for AVX2.
#if defined(__clang__)
// On one line: _Pragma takes one string literal, which may not be split.
// clang-format off
#define MULTAB_AVX512_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx512f,avx512bw,avx512vl,bmi,bmi2\"))), apply_to = function)")
// clang-format on
#define MULTAB_AVX512_END _Pragma("clang attribute pop")
#elif defined(__GNUC__)
#define MULTAB_AVX512_BEGIN \
  _Pragma("GCC push_options") _Pragma("GCC target(\"avx512f,avx512bw,avx512vl,bmi,bmi2\")")
#define MULTAB_AVX512_END _Pragma("GCC pop_options")
#else
#define MULTAB_AVX512_BEGIN
#define MULTAB_AVX512_END
#endif

}  // namespace multab_strings
#endif

#endif  // MULTAB_STRINGS_SIMD_H
