// INSTR and REPLACE$.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "checked_size.h"
#include "fill_resized.h"
#include "find.h"
#include "multab.h"
#include "simd.h"

using multab_internal::Find;

int32_t INSTR(std::string_view s, std::string_view t, uint64_t start) {
  if (s.empty() || t.empty() || start > s.size()) return 0;
  const char* base = s.data();
  const char* hit = Find(base + start, s.size() - start, t.data(), t.size());
  if (hit == nullptr) return -1;
  const auto position = static_cast<size_t>(hit - base);
  if (position > static_cast<size_t>(INT32_MAX)) {
    throw std::out_of_range("INSTR: match at " + std::to_string(position) +
                            ", past the largest 32-bit position");
  }
  return static_cast<int32_t>(position);
}

namespace {

size_t CountByte(const char* p, const char* end, char byte) {
  size_t count = 0;
#if MULTAB_SSE2
  const __m128i wanted = _mm_set1_epi8(byte);
  for (; p + 16 <= end; p += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    count += static_cast<size_t>(
        __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted)))));
  }
#endif
  for (; p < end; ++p) count += *p == byte;
  return count;
}

size_t CountMatches(const char* p, const char* end, std::string_view search) {
  if (search.size() == 1) return CountByte(p, end, search[0]);
  size_t count = 0;
  while (const char* hit = Find(p, static_cast<size_t>(end - p), search.data(), search.size())) {
    ++count;
    p = hit + search.size();
  }
  return count;
}

// Copies the text from `read` on to `write`, each match replaced, and
// returns the end of what was written. `write` may lie before `read` in the
// same buffer as long as it never overtakes it, which holds whenever the
// replacement is no longer than the search string, or the text has been
// moved far enough back.
char* ReplaceInto(char* write, const char* read, const char* end, std::string_view search,
                  std::string_view replacement) {
  while (const char* hit =
             Find(read, static_cast<size_t>(end - read), search.data(), search.size())) {
    size_t gap = static_cast<size_t>(hit - read);
    if (write != read) std::memmove(write, read, gap);
    write += gap;
    std::memcpy(write, replacement.data(), replacement.size());
    write += replacement.size();
    read = hit + search.size();
  }
  size_t rest = static_cast<size_t>(end - read);
  if (write != read) std::memmove(write, read, rest);
  return write + rest;
}

// Replaces each `from` byte with `to` (at most 8 bytes), writing from `write`
// on. Works 16 bytes at a time: the bytes between two matches go in one
// 16-byte store and the replacement in one 8-byte store, so dense matches
// cost a few instructions each. The caller leaves 16 bytes of slack behind
// the output.
char* ReplaceByteInto(char* write, const char* read, const char* end, char from,
                      std::string_view to) {
  uint64_t word = 0;
  std::memcpy(&word, to.data(), to.size());
  const size_t step = to.size();
#if MULTAB_SSE2
  const __m128i wanted = _mm_set1_epi8(from);
  // 32 bytes ahead must be readable: a segment starts anywhere in the block.
  for (; read + 32 <= end; read += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(read));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
    const char* segment = read;
    while (mask != 0) {
      const char* hit = read + __builtin_ctz(mask);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(write),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(segment)));
      write += hit - segment;
      std::memcpy(write, &word, 8);
      write += step;
      segment = hit + 1;
      mask &= mask - 1;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(write),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(segment)));
    write += read + 16 - segment;
  }
#endif
  for (; read < end; ++read) {
    if (*read == from) {
      std::memcpy(write, &word, 8);
      write += step;
    } else {
      *write++ = *read;
    }
  }
  return write;
}

// Gives `fill` a buffer of `size` bytes plus `slack` and returns it as a
// string of `size` bytes.
template <typename Fill>
std::string Build(size_t size, size_t slack, Fill fill) {
  std::string out;
  multab_internal::FillResized(out, size + slack, [&](char* p) {
    fill(p);
    return size;
  });
  return out;
}

}  // namespace

std::string REPLACE$(std::string text, std::string_view search, std::string_view replacement) {
  if (search.empty() || text.size() < search.size()) return text;
  // Every match is replaced in one pass over the text instead of one
  // std::string::replace each, which would move the whole tail every time.
  if (replacement.size() <= search.size()) {
    char* begin = text.data();
    char* end = ReplaceInto(begin, begin, begin + text.size(), search, replacement);
    text.resize(static_cast<size_t>(end - begin));
    return text;
  }
  size_t matches = CountMatches(text.data(), text.data() + text.size(), search);
  if (matches == 0) return text;
  size_t length = text.size();
  size_t grown = multab_internal::CheckedGrownSize(length, matches,
                                                   replacement.size() - search.size(), "REPLACE$");
  if (grown <= text.capacity()) {
    // Room enough: move the text to the end of its buffer and rebuild it
    // from the front; what is written never overtakes what is still to be
    // read.
    text.resize(grown);
    char* begin = text.data();
    char* moved = begin + (grown - length);
    std::memmove(moved, begin, length);
    ReplaceInto(begin, moved, begin + grown, search, replacement);
    return text;
  }
  // Growing the buffer would copy the text anyway, so the result is written
  // straight into a new one, in one pass.
  const char* read = text.data();
  if (search.size() == 1 && replacement.size() <= 8) {
    return Build(grown, 16, [&](char* out) {
      ReplaceByteInto(out, read, read + length, search[0], replacement);
    });
  }
  return Build(grown, 0,
               [&](char* out) { ReplaceInto(out, read, read + length, search, replacement); });
}
