// The fast paths of the string functions as kernels: for each job one
// function type and one function per instruction set, all with the same
// results. kernels.cpp picks the best set that the running CPU has, once,
// or the one that MULTAB_KERNELS names; the tests and fuzz targets run
// every set that it can run, or that one.
//   plain  portable C++ (search_plain.cpp, case_plain.cpp, reverse_plain.cpp,
//          last_byte_plain.cpp); the vector kernels end in it or in the
//          word steps of words.h for their last bytes
//   sse2   16-byte vectors, every x86-64 (search_sse2.cpp, case_sse2.cpp,
//          reverse_sse2.cpp, last_byte_sse2.cpp)
//   avx2   32-byte vectors (search_avx2.cpp, case_avx2.cpp, reverse_avx2.cpp,
//          last_byte_avx2.cpp); SSE2's in-place reverse, which a wider
//          vector doesn't speed up
//   avx512 64-byte vectors with masks (search_avx512.cpp, case_avx512.cpp)
//          for a short value's search, count and replace and for MCASE$: a
//          value shorter than a vector in one masked load, which can't fault
//          past its end. AVX2's kernels for the rest, where 64-byte vectors
//          measured slower: the search, count and replace of a long text,
//          which memory paces, the replacement of a byte by several, and the
//          case flip, reverse and last-byte kernels, whose masked stores
//          and loads cost more on short values than AVX2's overlapping ones
// The case, reverse and last-byte kernels are the loops of vector_loops.h,
// written once over the vector steps of simd.h (Vec16, Vec32, Vec64).

#ifndef MULTAB_STRINGS_KERNELS_H
#define MULTAB_STRINGS_KERNELS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "simd.h"
#include "words.h"

namespace multab_strings {

struct Kernels {
  const char* name;
  // The first occurrence of needle[0, m) in haystack[0, n), or null; for
  // 1 <= m <= n. Linear in n + m in the worst case.
  const char* (*find)(const char* haystack, size_t n, const char* needle, size_t m);
  // How many bytes of p[0, n) are `byte`.
  size_t (*count_byte)(const char* p, size_t n, char byte);
  // Copies read[0, end) to `write` with every match of search[0, m) (m >= 1)
  // replaced by replacement[0, r), and returns the end of what was written.
  // `write` lies in a buffer of its own with 64 bytes of slack past the
  // result, or before `read` in the same buffer, which it must never
  // overtake: where r <= m, or the text has been moved far enough back.
  char* (*replace)(char* write, const char* read, const char* end, const char* search, size_t m,
                   const char* replacement, size_t r);
  // Copies read[0, end) to `write` with every `from` byte replaced by
  // to[0, r), 1 <= r <= 8, into a buffer of its own with 64 bytes of slack.
  char* (*replace_byte)(char* write, const char* read, const char* end, char from, const char* to,
                        size_t r);
  // Copies src[0, n) into a result in another buffer: a long stretch by
  // streaming stores, which write to memory without reading each line of
  // the destination into the cache first, as memcpy does for a copy of a
  // whole large text. copy_out_done orders them before what follows.
  void (*copy_out)(char* dst, const char* src, size_t n);
  void (*copy_out_done)();
  // Writes src[0, n) to `dst` with bit 5 flipped in every byte from `from` to
  // from + 25 ('A'..'Z' or 'a'..'z'). `dst` may be `src`.
  void (*flip_case)(char* dst, const char* src, size_t n, char from);
  // MCASE$ of src[0, n), written to `dst`, which may be `src`.
  void (*mixed_case)(char* dst, const char* src, size_t n);
  // Writes src[0, n) to `dst` in reverse order; the two do not overlap.
  void (*reverse_copy)(char* dst, const char* src, size_t n);
  // Reverses p[0, n) where it is.
  void (*reverse_in_place)(char* p, size_t n);
  // The last `byte` in p[0, n), or null.
  const char* (*last_byte)(const char* p, size_t n, char byte);
  // The last "/" in p[0, n) and the last "." after it, in one pass from the
  // end.
  SlashAndDot (*last_slash_and_dot)(const char* p, size_t n);
};

// The set in use: the baseline of the build until start-up has asked the
// CPU, then the best it runs or the one MULTAB_KERNELS names.
extern const Kernels* active_kernels;

// Every set that this build has and the running CPU can run, plain first,
// the best last.
std::vector<const Kernels*> RunnableKernels();

// The one of RunnableKernels() called `name`, or null for a null or empty
// name. Any other name is told on stderr, with the sets there are, and gets
// null: the caller uses the best. Start-up uses the set that the environment
// variable MULTAB_KERNELS names, else the best.
const Kernels* KernelsNamed(const char* name);

// The sets that the tests and fuzz targets run: the one MULTAB_KERNELS
// named, alone, else every one of RunnableKernels().
std::vector<const Kernels*> TestedKernels();

// Switches to `kernels`, one of RunnableKernels(); for the tests, which
// run each in turn. Not safe while another thread calls a string function.
void UseKernels(const Kernels& kernels);

// Runs `check(kernels)` with each of TestedKernels() in use in turn, then
// puts back the set that was in use; for the tests and fuzz targets.
template <typename Check>
void WithEachKernel(Check check) {
  const Kernels* const in_use = active_kernels;
  for (const Kernels* kernels : TestedKernels()) {
    UseKernels(*kernels);
    check(*kernels);
  }
  UseKernels(*in_use);
}

// The first occurrence of needle[0, m) in haystack[0, n), or null; an empty
// needle is found at the start.
inline const char* Find(const char* haystack, size_t n, const char* needle, size_t m) {
  if (m == 0) return haystack;
  if (m > n) return nullptr;
  return active_kernels->find(haystack, n, needle, m);
}

// How common each byte is in text, roughly; only the order counts. The
// space, then the lower-case letters in the order of their frequency in
// English, line ends and common punctuation, the zero byte, capitals,
// digits, other punctuation; other control bytes and bytes past ASCII least.
constexpr std::array<uint8_t, 256> MakeCommonness() {
  std::array<uint8_t, 256> rank{};
  const char* const letters = "etaoinshrdlcumwfgypbvkjxqz";
  for (int c = 0x20; c < 0x7f; ++c) rank[c] = 100;  // punctuation
  for (int c = '0'; c <= '9'; ++c) rank[c] = 120;
  for (int i = 0; i < 26; ++i) {
    rank[static_cast<unsigned char>(letters[i])] = static_cast<uint8_t>(250 - i);
    rank[static_cast<unsigned char>(letters[i] - 'a' + 'A')] = static_cast<uint8_t>(180 - i);
  }
  rank[' '] = 255;
  rank['\n'] = rank[','] = rank['.'] = 200;
  rank['\0'] = rank['\t'] = rank['\r'] = 150;
  return rank;
}

inline constexpr std::array<uint8_t, 256> kCommonness = MakeCommonness();
// The space, the lower-case letters, line ends, commas and full stops.
constexpr uint8_t kCommonLetters = 200;

// The places in the needle whose bytes the vector searches compare at every
// position of the text: both of a needle of two bytes, all of one of three
// common bytes; in any other its rarest byte by kCommonness and the rarest
// of those that differ from it, which leave few candidates on text for two
// loads a vector.
struct Probe {
  size_t places[3];
  bool three;  // places[2] is compared too
  bool whole;  // the places are all of the needle's
};

inline Probe ProbeOf(const char* needle, size_t m) {
  if (m == 2) return {{0, 1, 0}, false, true};
  auto rank = [&](size_t i) { return kCommonness[static_cast<unsigned char>(needle[i])]; };
  size_t rarest = 0;
  for (size_t i = 1; i < m; ++i) {
    if (rank(i) < rank(rarest)) rarest = i;
  }
  // Three common bytes (a short word) leave many candidates that two of
  // them pass: all three are compared, which also spares the check.
  if (m == 3 && rank(rarest) >= kCommonLetters) return {{0, 2, 1}, true, true};
  // A needle of one byte repeated has its first and last compared.
  size_t second = rarest == m - 1 ? 0 : m - 1;
  bool differs = false;
  for (size_t i = 0; i < m; ++i) {
    if (needle[i] != needle[rarest] && (!differs || rank(i) < rank(second))) {
      second = i;
      differs = true;
    }
  }
  return {{rarest, second, 0}, false, false};
}

// Whether no two occurrences of needle[0, m) can overlap: no shorter start
// of it is also its end.
inline bool CannotOverlap(const char* needle, size_t m) {
  for (size_t k = 1; k < m; ++k) {
    if (std::memcmp(needle, needle + m - k, k) == 0) return false;
  }
  return true;
}

namespace plain {
const char* Find(const char* haystack, size_t n, const char* needle, size_t m);
// Crochemore and Perrin's two-way search: linear in n + m whatever the
// text, with constant memory; slower than a filter on ordinary text. The
// filters hand over to it where their candidates keep failing late.
const char* TwoWay(const char* haystack, size_t n, const char* needle, size_t m);
size_t CountByte(const char* p, size_t n, char byte);
char* Replace(char* write, const char* read, const char* end, const char* search, size_t m,
              const char* replacement, size_t r);
char* ReplaceByte(char* write, const char* read, const char* end, char from, const char* to,
                  size_t r);
void CopyOut(char* dst, const char* src, size_t n);
void CopyOutDone();
void FlipCase(char* dst, const char* src, size_t n, char from);
void MixedCase(char* dst, const char* src, size_t n);
// MixedCase after a byte that leaves the in-word flag `in_word`.
void MixedCaseFrom(char* dst, const char* src, size_t n, bool in_word);
void ReverseCopy(char* dst, const char* src, size_t n);
void ReverseInPlace(char* p, size_t n);
const char* LastByte(const char* p, size_t n, char byte);
SlashAndDot LastSlashAndDot(const char* p, size_t n);
}  // namespace plain

#if MULTAB_SSE2
namespace sse2 {
const char* Find(const char* haystack, size_t n, const char* needle, size_t m);
// Find over the first 64 places only.
const char* FindNear(const char* haystack, size_t n, const char* needle, size_t m);
size_t CountByte(const char* p, size_t n, char byte);
char* Replace(char* write, const char* read, const char* end, const char* search, size_t m,
              const char* replacement, size_t r);
char* ReplaceByte(char* write, const char* read, const char* end, char from, const char* to,
                  size_t r);
void CopyOut(char* dst, const char* src, size_t n);
void CopyOutDone();
void FlipCase(char* dst, const char* src, size_t n, char from);
void MixedCase(char* dst, const char* src, size_t n);
void ReverseCopy(char* dst, const char* src, size_t n);
void ReverseInPlace(char* p, size_t n);
const char* LastByte(const char* p, size_t n, char byte);
SlashAndDot LastSlashAndDot(const char* p, size_t n);
}  // namespace sse2
#endif

#if MULTAB_AVX2
namespace avx2 {
const char* Find(const char* haystack, size_t n, const char* needle, size_t m);
size_t CountByte(const char* p, size_t n, char byte);
char* Replace(char* write, const char* read, const char* end, const char* search, size_t m,
              const char* replacement, size_t r);
char* ReplaceByte(char* write, const char* read, const char* end, char from, const char* to,
                  size_t r);
void FlipCase(char* dst, const char* src, size_t n, char from);
void MixedCase(char* dst, const char* src, size_t n);
void ReverseCopy(char* dst, const char* src, size_t n);
const char* LastByte(const char* p, size_t n, char byte);
SlashAndDot LastSlashAndDot(const char* p, size_t n);
}  // namespace avx2
#endif

#if MULTAB_AVX512
namespace avx512 {
const char* Find(const char* haystack, size_t n, const char* needle, size_t m);
size_t CountByte(const char* p, size_t n, char byte);
char* Replace(char* write, const char* read, const char* end, const char* search, size_t m,
              const char* replacement, size_t r);
void MixedCase(char* dst, const char* src, size_t n);
}  // namespace avx512
#endif

}  // namespace multab_strings

#endif  // MULTAB_STRINGS_KERNELS_H
