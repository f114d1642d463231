// LCASE$, UCASE$ and MCASE$.

#include "byte_class.h"
#include "fill_resized.h"
#include "multab.h"
#include "simd.h"

namespace {

using multab_internal::kByteClass;
using multab_internal::kLetter;
using multab_internal::kPunct;
using multab_internal::kSpace;
#if MULTAB_SSE2
using multab_internal::InRange;
#endif

// Writes the n bytes from `src` to `dst` with bit 5 flipped in every byte
// from `from` to from + 25: 'A'..'Z' or 'a'..'z'. `dst` may be `src`.
void FlipCase(char* dst, const char* src, size_t n, char from) {
  size_t i = 0;
#if MULTAB_SSE2
  const __m128i bit5 = _mm_set1_epi8(0x20);
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    v = _mm_xor_si128(v, _mm_and_si128(InRange(v, from, 26), bit5));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
  }
#endif
  for (; i < n; ++i) {
    auto c = static_cast<unsigned char>(src[i]);
    dst[i] = static_cast<char>(static_cast<unsigned char>(c - from) < 26 ? c ^ 0x20 : c);
  }
}

// MCASE$ of the n bytes from `src`, written to `dst`, which may be `src`.
void MixedCase(char* dst, const char* src, const size_t n) {
  size_t i = 0;
  bool in_word = false;
#if MULTAB_SSE2
  // 64 bytes at a time: lower-case them, and mark letters (L) and
  // separators (S); every other byte (O) keeps the in-word flag as it was.
  // The flag after byte i is W[i] = L[i] | (O[i] & W[i-1]), the carry chain
  // of an addition with generate L and propagate O, so (L|O) + L + carry
  // computes it for all 64 bytes at once. A letter is a word's first where
  // the flag before it is clear.
  for (; i + 64 <= n; i += 64) {
    uint64_t letters = 0, separators = 0;
    for (int k = 0; k < 4; ++k) {
      const size_t at = i + size_t{16} * k;
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
      v = _mm_xor_si128(v, _mm_and_si128(InRange(v, 'A', 26), _mm_set1_epi8(0x20)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), v);
      __m128i letter = InRange(v, 'a', 26);
      __m128i not_separator = _mm_or_si128(letter, InRange(v, '0', 10));
      __m128i separator =
          _mm_or_si128(InRange(v, '\t', 5), _mm_andnot_si128(not_separator, InRange(v, ' ', 95)));
      letters |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(letter))} << (16 * k);
      separators |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(separator))} << (16 * k);
    }
    const uint64_t others = ~(letters | separators);
    const uint64_t a = letters | others;
    uint64_t sum = 0;
    bool carry_out = __builtin_add_overflow(a, letters, &sum);
    carry_out |= __builtin_add_overflow(sum, uint64_t{in_word}, &sum);
    const uint64_t in_word_before = sum ^ a ^ letters;  // bit i: the flag before byte i
    for (uint64_t capitals = letters & ~in_word_before; capitals != 0; capitals &= capitals - 1) {
      dst[i + static_cast<size_t>(__builtin_ctzll(capitals))] ^= 0x20;
    }
    in_word = carry_out;
  }
#endif
  for (; i < n; ++i) {
    auto c = static_cast<unsigned char>(src[i]);
    if (static_cast<unsigned char>(c - 'A') < 26) c ^= 0x20;
    uint8_t cls = kByteClass[c];
    if ((cls & (kSpace | kPunct)) != 0) in_word = false;
    if (cls == kLetter && !in_word) {
      c ^= 0x20;
      in_word = true;
    }
    dst[i] = static_cast<char>(c);
  }
}

// The result of `transform` from the bytes of `s`, written in one pass into
// a new string.
template <typename Transform>
std::string Transformed(const std::string& s, Transform transform) {
  std::string out;
  multab_internal::FillResized(out, s.size(), [&](char* p) {
    transform(p, s.data(), s.size());
    return s.size();
  });
  return out;
}

}  // namespace

std::string LCASE$(const std::string& s) {
  return Transformed(s, [](char* d, const char* p, size_t n) { FlipCase(d, p, n, 'A'); });
}

std::string LCASE$(std::string&& s) {
  FlipCase(s.data(), s.data(), s.size(), 'A');
  return std::move(s);
}

std::string UCASE$(const std::string& s) {
  return Transformed(s, [](char* d, const char* p, size_t n) { FlipCase(d, p, n, 'a'); });
}

std::string UCASE$(std::string&& s) {
  FlipCase(s.data(), s.data(), s.size(), 'a');
  return std::move(s);
}

std::string MCASE$(const std::string& s) { return Transformed(s, MixedCase); }

std::string MCASE$(std::string&& s) {
  MixedCase(s.data(), s.data(), s.size());
  return std::move(s);
}
