// LCASE$, UCASE$ and MCASE$.

#include <cstring>

#include "byte_class.h"
#include "multab.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using multab_internal::kByteClass;
using multab_internal::kLetter;

// Flips bit 5 of every byte from `from` to from + 25: 'A'..'Z' or 'a'..'z'.
void FlipCase(std::string& s, char from) {
  char* p = s.data();
  size_t n = s.size();
  size_t i = 0;
#if defined(__SSE2__)
  // Shifted so that the 26 letters become the 26 smallest signed bytes,
  // which one signed compare can pick out.
  const __m128i shift = _mm_set1_epi8(static_cast<char>(-128 - from));
  const __m128i limit = _mm_set1_epi8(static_cast<char>(-128 + 26));
  const __m128i bit5 = _mm_set1_epi8(0x20);
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i in_range = _mm_cmplt_epi8(_mm_add_epi8(v, shift), limit);
    v = _mm_xor_si128(v, _mm_and_si128(in_range, bit5));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
  }
#endif
  for (; i < n; ++i) {
    auto c = static_cast<unsigned char>(p[i]);
    if (static_cast<unsigned char>(c - from) < 26) p[i] = static_cast<char>(c ^ 0x20);
  }
}

}  // namespace

std::string LCASE$(std::string s) {
  FlipCase(s, 'A');
  return s;
}

std::string UCASE$(std::string s) {
  FlipCase(s, 'a');
  return s;
}

std::string MCASE$(std::string s) {
  FlipCase(s, 'A');
  // Without branches: a word's first letter is the one met while the
  // in-word flag is clear; punctuation and white space clear it.
  bool in_word = false;
  for (char& ch : s) {
    uint8_t cls = kByteClass[static_cast<unsigned char>(ch)];
    bool letter = cls == kLetter;
    bool separator = cls > kLetter;
    in_word = in_word && !separator;
    bool capital = letter && !in_word;
    ch = static_cast<char>(static_cast<unsigned char>(ch) ^ (capital << 5));
    in_word = in_word || letter;
  }
  return s;
}
