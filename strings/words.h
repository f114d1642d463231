// Values of under 16 bytes as one or two machine words, in portable C++: the
// case flip, the reverse copy, the search for a byte from the end and the
// two ends of the text inside white space, each in a few word operations
// and at most three single bytes, where a byte loop would take a branch a
// byte. The vector kernels end in these for values shorter than their
// vectors; the plain kernels use them too. The ends of the text, and a
// path's last "/" or "." in its last 16 bytes, take SSE2's one compare
// instead where there is one (WhiteSpaceMask16 and ByteMask16 in simd.h).

#ifndef MULTAB_STRINGS_WORDS_H
#define MULTAB_STRINGS_WORDS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(_MSC_VER) && !defined(__clang__)
#include <cstdlib>  // _byteswap_ulong, _byteswap_uint64
#endif

#include "simd.h"

namespace multab_strings {

template <typename Word>
Word LoadWord(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

template <typename Word>
void StoreWord(char* p, Word w) {
  std::memcpy(p, &w, sizeof w);
}

// 0x01 in every byte of a word.
template <typename Word>
constexpr Word kEachByte = static_cast<Word>(~Word{0} / 0xff);

// 0x80 in each byte of `w` that is 0, and nothing else: without the
// borrow from byte to byte of the shorter (w - 0x01..) & ~w form, which
// marks bytes above a zero byte too.
template <typename Word>
Word ZeroBytes(Word w) {
  const Word low7 = kEachByte<Word> * 0x7f;
  return static_cast<Word>(~(((w & low7) + low7) | w | low7));
}

// `w` with bit 5 flipped in every byte from `from` to from + 25 ('A' or
// 'a'): bytes of 0x80 and above, whose low seven bits could fall in the
// range, are left out by their top bit.
template <typename Word>
Word FlippedCaseWord(Word w, char from) {
  const Word low7 = kEachByte<Word> * 0x7f;
  const Word x = w & low7;
  const auto first = static_cast<Word>(0x80 - static_cast<unsigned char>(from));
  const Word at_least_first = x + kEachByte<Word> * first;    // top bit: x >= from
  const Word past_last = x + kEachByte<Word> * (first - 26);  // top bit: x >= from + 26
  const Word letters = at_least_first & ~past_last & ~w & (kEachByte<Word> * 0x80);
  return w ^ (letters >> 2);
}

inline uint32_t ByteSwapped(uint32_t w) {
#if defined(_MSC_VER) && !defined(__clang__)
  return _byteswap_ulong(w);
#else
  return __builtin_bswap32(w);
#endif
}

inline uint64_t ByteSwapped(uint64_t w) {
#if defined(_MSC_VER) && !defined(__clang__)
  return _byteswap_uint64(w);
#else
  return __builtin_bswap64(w);
#endif
}

// Two words of `Word` that cover n bytes, sizeof(Word) <= n <= 2 *
// sizeof(Word), overlapping in the middle: both are loaded before either is
// stored, so that `dst` may be `src`.
template <typename Word>
void FlipCaseInTwoWords(char* dst, const char* src, size_t n, char from) {
  const Word head = LoadWord<Word>(src), tail = LoadWord<Word>(src + n - sizeof(Word));
  StoreWord(dst, FlippedCaseWord(head, from));
  StoreWord(dst + n - sizeof(Word), FlippedCaseWord(tail, from));
}

// src[0, n), n < 16, to `dst` with bit 5 flipped in every byte from `from`
// to from + 25. `dst` may be `src`.
inline void FlipCaseUnder16(char* dst, const char* src, size_t n, char from) {
  if (n >= 8) {
    FlipCaseInTwoWords<uint64_t>(dst, src, n, from);
  } else if (n >= 4) {
    FlipCaseInTwoWords<uint32_t>(dst, src, n, from);
  } else {
    for (size_t i = 0; i < n; ++i) {
      const auto c = static_cast<unsigned char>(src[i]);
      dst[i] = static_cast<char>(static_cast<unsigned char>(c - from) < 26 ? c ^ 0x20 : c);
    }
  }
}

template <typename Word>
void ReverseInTwoWords(char* dst, const char* src, size_t n) {
  const Word head = LoadWord<Word>(src), tail = LoadWord<Word>(src + n - sizeof(Word));
  StoreWord(dst + n - sizeof(Word), ByteSwapped(head));
  StoreWord(dst, ByteSwapped(tail));
}

// src[0, n), n < 16, to `dst` in reverse order; the two do not overlap.
inline void ReverseUnder16(char* dst, const char* src, size_t n) {
  if (n >= 8) {
    ReverseInTwoWords<uint64_t>(dst, src, n);
  } else if (n >= 4) {
    ReverseInTwoWords<uint32_t>(dst, src, n);
  } else {
    for (size_t i = 0; i < n; ++i) dst[i] = src[n - 1 - i];
  }
}

// The last `byte` in the word at p, or null.
template <typename Word>
const char* LastByteInWord(const char* p, char byte) {
  const Word hits =
      ZeroBytes<Word>(LoadWord<Word>(p) ^ (kEachByte<Word> * static_cast<unsigned char>(byte)));
  if (hits == 0) return nullptr;
    // The last byte in memory is the word's highest on a little-endian CPU,
    // its lowest on a big-endian one.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return p + sizeof(Word) - 1 - LowestBit(hits) / 8;
#else
  return p + HighestBit(hits) / 8;
#endif
}

// The last `byte` in p[0, n), n <= 2 * sizeof(Word), by the word that ends
// at p + n, then the one at p, which overlaps it in bytes already looked at.
template <typename Word>
const char* LastByteInTwoWords(const char* p, size_t n, char byte) {
  const char* hit = LastByteInWord<Word>(p + n - sizeof(Word), byte);
  return hit != nullptr ? hit : LastByteInWord<Word>(p, byte);
}

// The last `byte` in p[0, n), n < 16, or null.
inline const char* LastByteUnder16(const char* p, size_t n, char byte) {
  if (n >= 8) return LastByteInTwoWords<uint64_t>(p, n, byte);
  if (n >= 4) return LastByteInTwoWords<uint32_t>(p, n, byte);
  for (size_t i = n; i > 0; --i) {
    if (p[i - 1] == byte) return p + i - 1;
  }
  return nullptr;
}

// The last "/" of a path and the last "." after it, each null where there
// is none: where its directory, name and extension end.
struct SlashAndDot {
  const char* slash;
  const char* dot;
};

// The last "/" in p[0, n), n < 16, and the last "." after it.
inline SlashAndDot LastSlashAndDotUnder16(const char* p, size_t n) {
  const char* const slash = LastByteUnder16(p, n, '/');
  const char* const after = slash == nullptr ? p : slash + 1;
  return {slash, LastByteUnder16(after, static_cast<size_t>(p + n - after), '.')};
}

// The last `byte` in the 16 bytes at p, or null: one compare where the
// build has SSE2, two words elsewhere.
inline const char* LastByteIn16(const char* p, char byte) {
#if MULTAB_SSE2
  const auto hits = static_cast<uint32_t>(ByteMask16(p, byte));
  return hits == 0 ? nullptr : p + HighestBit(hits);
#else
  return LastByteInTwoWords<uint64_t>(p, 16, byte);
#endif
}

// The last "/" in the 16 bytes at p and the last "." after it; both null
// where there is no "/" in them.
inline SlashAndDot LastSlashAndDotIn16(const char* p) {
#if MULTAB_SSE2
  const auto slashes = static_cast<uint32_t>(ByteMask16(p, '/'));
  if (slashes == 0) return {nullptr, nullptr};
  const unsigned slash = HighestBit(slashes);
  // Bit 0 is now the "/" itself, which is no ".".
  const auto dots = static_cast<uint32_t>(ByteMask16(p, '.')) >> slash;
  return {p + slash, dots == 0 ? nullptr : p + slash + HighestBit(dots)};
#else
  const char* const slash = LastByteInTwoWords<uint64_t>(p, 16, '/');
  if (slash == nullptr) return {nullptr, nullptr};
  return {slash, LastByteUnder16(slash + 1, static_cast<size_t>(p + 15 - slash), '.')};
#endif
}

// The word at p with p[0] in its lowest byte and p[sizeof(Word) - 1] in its
// highest on every CPU, so that a bit scan from the low end finds the first
// byte in memory.
template <typename Word>
Word LoadLowFirst(const char* p) {
  const Word w = LoadWord<Word>(p);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return ByteSwapped(w);
#else
  return w;
#endif
}

// p[0, n), n <= 8, as a word with p[0] in its lowest byte and zeros above
// p[n - 1]: by one load, two that overlap or at most three single bytes,
// never past p + n.
inline uint64_t LoadUpTo8LowFirst(const char* p, size_t n) {
  if (n >= 8) return LoadLowFirst<uint64_t>(p);
  if (n >= 4) {
    const uint64_t head = LoadLowFirst<uint32_t>(p), tail = LoadLowFirst<uint32_t>(p + n - 4);
    // The two hold the same bytes where they overlap.
    return head | tail << (8 * (n - 4));
  }
  if (n == 0) return 0;
  const auto byte = [&](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])} << (8 * i); };
  return byte(0) | byte(n / 2) | byte(n - 1);
}

// How many decimal digits the bytes of `w` start with, from its lowest
// byte, and their value.
struct LeadingDigits {
  unsigned count;  // 0 to 8
  uint32_t value;
};

inline LeadingDigits LeadingDigitsIn(uint64_t w) {
  constexpr uint64_t kEach = kEachByte<uint64_t>;
  // Top bit set in each byte that is no digit: below '0' the subtraction
  // wraps, from ':' to 0xaf the addition reaches 0x80, from 0xb0 up the
  // subtraction keeps the top bit. A byte's carry or borrow changes only the
  // bytes above it, so the lowest byte marked is the first non-digit.
  const uint64_t not_digit = ((w + kEach * 0x46) | (w - kEach * 0x30)) & kEach * 0x80;
  const unsigned count = not_digit == 0 ? 8 : LowestBit(not_digit) / 8;
  if (count == 0) return {0, 0};
  // The digits moved to the top, leading zeros below them; then pairs of
  // digits, of pairs and of fours summed in place, each by one multiply.
  uint64_t d = (w << (8 * (8 - count))) & kEach * 0x0f;
  d = ((d * (10 * 0x100 + 1)) >> 8) & 0x00ff00ff00ff00ff;
  d = ((d * (100 * 0x10000 + 1)) >> 16) & 0x0000ffff0000ffff;
  d = (d * (10000 * 0x100000000 + 1)) >> 32;
  return {count, static_cast<uint32_t>(d)};
}

// The top bit of each byte of `w` set where the byte is not white space
// (IsSpace: ' ' and '\t' to '\r'); the other bits are left as they fall.
// The tests add to the low seven bits of each byte only, so that no carry
// reaches the next byte; a byte with its top bit set is never white space.
inline uint64_t TextInTopBits(uint64_t w) {
  constexpr uint64_t kEach = kEachByte<uint64_t>;
  const uint64_t x = w & (kEach * 0x7f);
  // Top bit set where x != ' ', and where x < '\t' or x > '\r'.
  const uint64_t not_blank = (x ^ (kEach * ' ')) + kEach * 0x7f;
  const uint64_t not_control = (x + kEach * (0x7f - '\r')) | ~(x + kEach * (0x80 - '\t'));
  return (not_blank & not_control) | w;
}

// Bit i set where byte i of `w` (byte 0 the lowest) is 0x80, for a word
// whose bytes are 0x80 or 0: one multiply moves the eight bits to the top
// byte, each by its own distance, with no two partial products on the same
// bit.
inline unsigned TopBitsOfBytes(uint64_t w) {
  return static_cast<unsigned>((w * 0x0002040810204081u) >> 56);
}

struct WordPair {
  uint64_t low, high;
};

// For each n to 16: 0x80 in the bytes of p[0, 16), taken as two words by
// LoadLowFirst, that lie before p + n.
constexpr std::array<WordPair, 17> MakeTopsBefore() {
  std::array<WordPair, 17> tops{};
  for (size_t n = 0; n <= 16; ++n) {
    for (size_t i = 0; i < n; ++i) {
      uint64_t& word = i < 8 ? tops[n].low : tops[n].high;
      word |= uint64_t{0x80} << (8 * (i % 8));
    }
  }
  return tops;
}
inline constexpr std::array<WordPair, 17> kTopsBefore = MakeTopsBefore();

// Where the text of p[0, n) begins and ends (its first byte that is not
// white space, and one past its last), n <= 16, for a `p` with 16 bytes to
// read, without a branch a byte: by one compare where the CPU has SSE2, by
// two words elsewhere. White space alone gives 0 and 0.
inline void TextBoundsIn16(const char* p, size_t n, size_t& begin, size_t& end) {
#if MULTAB_SSE2
  const auto text = static_cast<uint32_t>(~WhiteSpaceMask16(p) & ((1u << n) - 1));
#else
  // The bytes past n are dropped before the multiply, which would spread
  // whatever they hold to every bit for a checker of uninitialised memory;
  // from a table, so that the drop is one AND.
  const WordPair& in = kTopsBefore[n];
  const uint64_t low = TextInTopBits(LoadLowFirst<uint64_t>(p)) & in.low;
  const uint64_t high = TextInTopBits(LoadLowFirst<uint64_t>(p + 8)) & in.high;
  const auto text = static_cast<uint32_t>(TopBitsOfBytes(low) | TopBitsOfBytes(high) << 8);
#endif
  begin = text == 0 ? 0 : LowestBit(text);
  end = text == 0 ? 0 : HighestBit(text) + 1;
}

}  // namespace multab_strings

#endif  // MULTAB_STRINGS_WORDS_H
