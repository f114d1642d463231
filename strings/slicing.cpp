// LEFT$, MID$, RIGHT$ and REVERSE$.

#include <algorithm>
#include <stdexcept>
#include <string>

#include "fill_resized.h"
#include "multab.h"
#include "simd.h"

namespace {

// Counts and starts are 32-bit and signed; a negative one is widened with
// its sign and read as unsigned, so it is larger than any length.
size_t Widen(int32_t value) { return static_cast<size_t>(static_cast<int64_t>(value)); }

#if MULTAB_SSE2
// The 16 bytes of `v` in reverse order. SSE2 has no byte shuffle: the bytes
// of each 16-bit lane are swapped, then the eight lanes reversed.
inline __m128i Reversed(__m128i v) {
  v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
  v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
}

using multab_strings::Load16;
using multab_strings::Store16;
#endif

// Writes the n bytes from `from` to `to` in reverse order; the two do not
// overlap.
void ReverseCopy(char* to, const char* from, size_t n) {
  size_t i = 0;
#if MULTAB_SSE2
  for (; i + 16 <= n; i += 16) Store16(to + n - i - 16, Reversed(Load16(from + i)));
#endif
  std::reverse_copy(from + i, from + n, to);
}

// Reverses the n bytes at `p` where they are: 16 from each end at a time.
void ReverseInPlace(char* p, size_t n) {
  size_t low = 0, high = n;
#if MULTAB_SSE2
  for (; high - low >= 32; low += 16, high -= 16) {
    __m128i front = Load16(p + low), back = Load16(p + high - 16);
    Store16(p + low, Reversed(back));
    Store16(p + high - 16, Reversed(front));
  }
#endif
  std::reverse(p + low, p + high);
}

}  // namespace

std::string LEFT$(std::string_view s, int32_t count) {
  return std::string(s.substr(0, Widen(count)));
}

namespace {

// std::out_of_range for a start or count that the string has no room for,
// in the caller's terms: "MID$: start 7 is past the end of the string's 6 bytes".
[[noreturn]] void ThrowOutOfRange(const char* function, const char* what, int32_t value,
                                  const char* fault, size_t size) {
  std::string message = std::string(function) + ": " + what + " " + std::to_string(value);
  if (value < 0) {
    message += " is negative";
  } else {
    message += std::string(" ") + fault + " the string's " + std::to_string(size) +
               (size == 1 ? " byte" : " bytes");
  }
  throw std::out_of_range(message);
}

}  // namespace

std::string MID$(std::string_view s, int32_t start, int32_t count) {
  if (Widen(start) > s.size())
    ThrowOutOfRange("MID$", "start", start, "is past the end of", s.size());
  return std::string(s.substr(Widen(start), Widen(count)));
}

std::string RIGHT$(std::string_view s, int32_t count) {
  if (Widen(count) > s.size())
    ThrowOutOfRange("RIGHT$", "count", count, "is larger than", s.size());
  return std::string(s.substr(s.size() - Widen(count)));
}

std::string REVERSE$(const std::string& s) {
  std::string reversed;
  multab_internal::FillResized(reversed, s.size(), [&](char* p) {
    ReverseCopy(p, s.data(), s.size());
    return s.size();
  });
  return reversed;
}

std::string REVERSE$(std::string&& s) {
  ReverseInPlace(s.data(), s.size());
  return std::move(s);
}
