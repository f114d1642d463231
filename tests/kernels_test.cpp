// Every kernel set that this machine runs, each in turn, against the plain
// reference (tests/reference/): INSTR, REPLACE$ and the case functions on
// values past every block, vector and cache width that a kernel has (16, 32
// and 64 bytes, 255 vectors of counts, 512 kept matches, the room for 512
// replacements of the one-pass growing path).

#include "kernels.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "multab.h"
#include "reference.h"
#include "support/capture.h"
#include "support/process.h"

#if defined(__unix__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

using multab_strings::Kernels;
using multab_strings::SlashAndDot;
using multab_strings::WithEachKernel;

// Sizes around each width, and a few past the largest.
const std::vector<size_t> kSizes = [] {
  std::vector<size_t> sizes;
  for (size_t n = 0; n <= 200; ++n) sizes.push_back(n);
  for (size_t n : {255, 256, 257, 511, 512, 513, 1000, 1536, 1537, 4079, 4080, 4081, 4096, 8192,
                   8200, 12345}) {
    sizes.push_back(n);
  }
  return sizes;
}();

// A value of n bytes drawn from `alphabet`, so that a few letters make
// matches common.
std::string Random(std::mt19937& random, size_t n, const std::string& alphabet) {
  std::string s(n, ' ');
  for (char& c : s) c = alphabet[random() % alphabet.size()];
  return s;
}

TEST(Kernels, PlainAndTheBaselineAreRunnable) {
  const std::vector<const Kernels*> runnable = multab_strings::RunnableKernels();
  ASSERT_FALSE(runnable.empty());
  EXPECT_STREQ(runnable.front()->name, "plain");
#if MULTAB_SSE2
  EXPECT_STREQ(runnable[1]->name, "sse2");
#endif
}

// What KernelsNamed(name) returns, and what it writes to stderr meanwhile.
std::pair<const Kernels*, std::string> Named(const char* name) {
  const std::string dir = MakeTempDir();
  const Kernels* named = nullptr;
  std::string told = CaptureOutput(STDERR_FILENO, dir + "/stderr.txt",
                                   [&] { named = multab_strings::KernelsNamed(name); });
  RemoveTree(dir);
  return {named, told};
}

TEST(KernelChoice, EachSetByItsName) {
  for (const Kernels* kernels : multab_strings::RunnableKernels()) {
    EXPECT_EQ(Named(kernels->name), std::make_pair(kernels, std::string())) << kernels->name;
  }
  EXPECT_EQ(Named(nullptr), std::make_pair(static_cast<const Kernels*>(nullptr), std::string()));
  EXPECT_EQ(Named(""), std::make_pair(static_cast<const Kernels*>(nullptr), std::string()));
}

// A name that is no set, or one that this build or CPU lacks, is told in
// one line with the sets there are, and gets none. Windows' standard error
// is a text stream, which ends a line in CR LF.
TEST(KernelChoice, AnotherNameIsToldAndGetsNone) {
#if defined(_WIN32)
  const std::string line_end = "\r\n";
#else
  const std::string line_end = "\n";
#endif
  const std::vector<const Kernels*> runnable = multab_strings::RunnableKernels();
  std::string sets;
  std::vector<std::string> names = {"AVX2", "sse", " plain", "avx2 ", "best", "avx2", "avx512"};
  for (const Kernels* kernels : runnable) {
    sets += (sets.empty() ? "" : ", ") + std::string(kernels->name);
    names.erase(std::remove(names.begin(), names.end(), kernels->name), names.end());
  }
  for (const std::string& name : names) {
    EXPECT_EQ(Named(name.c_str()),
              std::make_pair(static_cast<const Kernels*>(nullptr),
                             "MULTAB_KERNELS=" + name + ": this build and CPU run " + sets +
                                 "; using " + runnable.back()->name + line_end));
  }
}

// Run with MULTAB_KERNELS set to each name by ctest: the set it names where
// it is runnable, alone in the tests, else the best and every set.
TEST(KernelChoice, TheEnvironmentsSetIsInUse) {
  const std::vector<const Kernels*> runnable = multab_strings::RunnableKernels();
  const char* const name = std::getenv("MULTAB_KERNELS");
  const auto named = std::find_if(runnable.begin(), runnable.end(), [&](const Kernels* k) {
    return name != nullptr && std::strcmp(k->name, name) == 0;
  });
  if (named != runnable.end()) {
    EXPECT_EQ(multab_strings::active_kernels, *named);
    EXPECT_EQ(multab_strings::TestedKernels(), std::vector<const Kernels*>{*named});
  } else {
    EXPECT_EQ(multab_strings::active_kernels, runnable.back());
    EXPECT_EQ(multab_strings::TestedKernels(), runnable);
  }
  std::vector<const Kernels*> seen;
  WithEachKernel([&](const Kernels& kernels) {
    EXPECT_EQ(multab_strings::active_kernels, &kernels);
    seen.push_back(&kernels);
  });
  EXPECT_EQ(seen, multab_strings::TestedKernels());
}

TEST(Kernels, InstrAgreesWithTheReference) {
  WithEachKernel([](const Kernels& kernels) {
    std::mt19937 random(7);
    for (size_t n : kSizes) {
      const std::string s = Random(random, n, n % 2 ? "ab" : std::string("abcdefgh\0\xff", 10));
      for (int round = 0; round < 6; ++round) {
        // Half the needles are taken from the text, so that they are found.
        const size_t m = 1 + random() % 70;
        std::string t = Random(random, m, "abc");
        if (round % 2 == 0 && m <= n) t = s.substr(random() % (n - m + 1), m);
        const uint64_t start = round == 5 && n > 0 ? random() % n : 0;
        ASSERT_EQ(INSTR(s, t, start), multab_reference::Instr(s, t, start))
            << kernels.name << ": " << n << " bytes, needle " << t << " from " << start;
      }
    }
  });
}

// A copy of `text` placed `offset` bytes into a buffer of its own that ends
// with it, so that a kernel that reads or writes past its end trips the
// sanitizers. Never empty, so that its data is never null.
std::vector<char> Placed(const std::string& text, size_t offset) {
  std::vector<char> buffer(std::max<size_t>(offset + text.size(), 1), '#');
  std::copy(text.begin(), text.end(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
  return buffer;
}

// Each kernel's search on every length up to past the short texts' limit,
// at every place in a vector, for needles around each width of the
// compares: found, and near misses that differ only in their middle byte or
// in the last byte before their end, which pass the filter by the first and
// last bytes.
TEST(Kernels, FindAtEveryLengthAndAlignment) {
  WithEachKernel([](const Kernels& kernels) {
    std::mt19937 random(17);
    for (size_t n = 0; n <= 300; ++n) {
      const std::string text = Random(random, n, n % 3 ? "ab" : std::string("ab\0\xff", 4));
      for (size_t offset = 0; offset < 32; ++offset) {
        const std::vector<char> buffer = Placed(text, offset);
        const char* h = buffer.data() + offset;
        for (size_t m : {1, 2, 3, 4, 5, 7, 8, 9, 10, 15, 16, 17, 18, 31, 32, 33}) {
          if (m > n) break;
          for (int kind = 0; kind < 3; ++kind) {
            std::string needle = text.substr(random() % (n - m + 1), m);
            if (kind == 1) needle[m / 2] = 'x';
            if (kind == 2 && m >= 3) needle[m - 2] = 'x';
            const char* hit = kernels.find(h, n, needle.data(), m);
            const size_t expected = text.find(needle);
            ASSERT_EQ(hit == nullptr ? std::string::npos : static_cast<size_t>(hit - h), expected)
                << kernels.name << ": " << n << " bytes at " << offset << ", needle of " << m
                << " (" << kind << ")";
          }
        }
      }
    }
  });
}

// Each kernel's replace on every length up to past the short texts' limit,
// at every place in a vector: a byte by a byte, words by shorter, equal and
// longer ones, into a buffer of its own and, where the result is no
// longer, in place.
TEST(Kernels, ReplaceAtEveryLengthAndAlignment) {
  const std::pair<std::string, std::string> cases[] = {
      {",", ";"}, {",", ","},   {"ab", "XY"},    {"ab", "X"},   {"abc", "XYZ"},
      {"ba", ""}, {"ab,", "W"}, {"b,a", "WXYZ"}, {"ab", "XYZ"}, {"aaa", "Q"}};
  WithEachKernel([&](const Kernels& kernels) {
    std::mt19937 random(19);
    for (size_t n = 0; n <= 300; ++n) {
      const std::string text = Random(random, n, "aab,c");
      for (const auto& [search, replacement] : cases) {
        const std::string expected = multab_reference::Replace(text, search, replacement);
        for (size_t offset = 0; offset < 32; ++offset) {
          std::vector<char> buffer = Placed(text, offset);
          char* h = buffer.data() + offset;
          const std::string where = std::string(kernels.name) + ": " + std::to_string(n) +
                                    " bytes at " + std::to_string(offset) + ", " + search + " -> " +
                                    replacement;
          std::vector<char> out(expected.size() + 64);
          char* end = kernels.replace(out.data(), h, h + n, search.data(), search.size(),
                                      replacement.data(), replacement.size());
          ASSERT_EQ(std::string(out.data(), end), expected) << where;
          if (replacement.size() <= search.size()) {
            end = kernels.replace(h, h, h + n, search.data(), search.size(), replacement.data(),
                                  replacement.size());
            ASSERT_EQ(std::string(h, end), expected) << where << ", in place";
            // Written from the buffer's start, `offset` bytes behind.
            buffer = Placed(text, offset);
            h = buffer.data() + offset;
            end = kernels.replace(buffer.data(), h, h + n, search.data(), search.size(),
                                  replacement.data(), replacement.size());
            ASSERT_EQ(std::string(buffer.data(), end), expected) << where << ", moved back";
          }
        }
      }
    }
  });
}

// Matches just past the places that the first look covers, from every
// start within a vector: the filters begin at an aligned place a little
// before those.
TEST(Kernels, InstrJustPastTheFirstPlaces) {
  const std::string needle = "the windows of time";
  WithEachKernel([&](const Kernels& kernels) {
    for (size_t start = 0; start < 32; ++start) {
      for (size_t at = start + 56; at < start + 136; ++at) {
        std::string s(at + needle.size() + 70, 'w');
        s.replace(at, needle.size(), needle);
        ASSERT_EQ(INSTR(s, needle, start), multab_reference::Instr(s, needle, start))
            << kernels.name << ": from " << start << ", match at " << at;
      }
    }
  });
}

// The needle's rarest byte («Z») absent for a while, as a decoy once every
// 1000 bytes, and in every 100 bytes, so that the search looks for it alone
// throughout, with a second look at some blocks, and stops doing so; the
// match at every place of a few blocks past where each starts.
TEST(Kernels, InstrWhileTheRarestByteIsLookedForAlone) {
  const std::string needle = "estate agentZ";
  for (size_t decoy_every : {size_t{0}, size_t{1000}, size_t{100}}) {
    std::string text(6000, 'e');
    for (size_t i = decoy_every; decoy_every != 0 && i < text.size(); i += decoy_every) {
      text[i] = 'Z';
    }
    WithEachKernel([&](const Kernels& kernels) {
      for (size_t at = 5000; at < 5000 + 300; ++at) {
        std::string s = text;
        s.replace(at, needle.size(), needle);
        ASSERT_EQ(INSTR(s, needle, 0), multab_reference::Instr(s, needle, 0))
            << kernels.name << ": a decoy every " << decoy_every << ", match at " << at;
      }
    });
  }
}

// Near misses of needles shorter and longer than a vector, each differing
// from the needle in one byte only, at every place in turn, before the
// needle itself: each passes the filter wherever that byte is not one of
// its probe's, and only the full compare turns it down.
TEST(Kernels, InstrPastNearMisses) {
  for (const std::string needle :
       {"the lazy dog again", "the quick brown fox jumps over the lazy dog"}) {
    WithEachKernel([&](const Kernels& kernels) {
      for (size_t j = 0; j < needle.size(); ++j) {
        std::string miss = needle;
        miss[j] = '#';
        std::string s(100, 'x');
        for (int i = 0; i < 4; ++i) s += miss + std::string(37, 'x');
        s += needle + "xx";
        ASSERT_EQ(INSTR(s, needle, 0), multab_reference::Instr(s, needle, 0))
            << kernels.name << ": " << needle << ", differing at " << j;
      }
    });
  }
}

// Texts on which a filter by a few bytes finds a candidate at every place
// and each fails late, so that the search hands over to two-way: needles
// with and without a period, found at the very end or not at all.
TEST(Kernels, InstrWhereEveryPlaceIsACandidate) {
  const std::string a(20000, 'a'), ab = [] {
    std::string s;
    while (s.size() < 20000) s += "ab";
    return s;
  }();
  struct Case {
    const std::string* text;
    std::string tail, needle;
  };
  const Case cases[] = {
      {&a, "", std::string(40, 'a') + "b" + std::string(20, 'a')},
      {&a, "b" + std::string(20, 'a'), std::string(40, 'a') + "b" + std::string(20, 'a')},
      {&a, "ba", std::string(62, 'a') + "ba"},
      {&ab, "", "ababababababababababac"},
      {&ab, "c", "ababababababababababac"},
      {&ab, "aab", "abababababababababaab"},
      {&a, "xa", "axa"},
      // Candidates every other byte that fail at the needle's end.
      {&ab, "", "abababababababababba"},
      {&ab, "ba", "abababababababababba"},
  };
  WithEachKernel([&](const Kernels& kernels) {
    for (const Case& c : cases) {
      const std::string s = *c.text + c.tail;
      ASSERT_EQ(INSTR(s, c.needle, 0), multab_reference::Instr(s, c.needle, 0))
          << kernels.name << ": " << c.needle;
    }
  });
}

// The two-way search that the filters hand over to, on its own: texts and
// needles of two letters, which have every kind of period.
TEST(Kernels, TwoWayAgreesWithTheReference) {
  std::mt19937 random(5);
  for (int round = 0; round < 20000; ++round) {
    const std::string s = Random(random, random() % 200, "ab");
    const std::string t = Random(random, 1 + random() % 24, round % 3 ? "ab" : "aab");
    const char* hit = multab_strings::plain::TwoWay(s.data(), s.size(), t.data(), t.size());
    const int64_t position = hit == nullptr ? -1 : hit - s.data();
    const size_t expected = s.find(t);
    ASSERT_EQ(position, expected == std::string::npos ? -1 : static_cast<int64_t>(expected))
        << s << " / " << t;
  }
}

// Each of REPLACE$'s paths (equal length, shrinking, growing by a byte or
// by a string), as the caller's string and moved in with and without room
// to grow in place.
TEST(Kernels, ReplaceAgreesWithTheReference) {
  WithEachKernel([](const Kernels& kernels) {
    std::mt19937 random(11);
    for (size_t n : kSizes) {
      const std::string text = Random(random, n, n % 3 ? "ab." : "abcd ");
      for (int round = 0; round < 4; ++round) {
        const std::string search = Random(random, 1 + random() % 4, "ab.");
        const std::string replacement = Random(random, random() % 10, "xyz");
        const std::string expected = multab_reference::Replace(text, search, replacement);
        ASSERT_EQ(REPLACE$(text, search, replacement), expected)
            << kernels.name << ": " << n << " bytes, " << search << " -> " << replacement;
        ASSERT_EQ(REPLACE$(std::string(text), search, replacement), expected) << kernels.name;
        std::string roomy = text;
        roomy.reserve(text.size() * 10 + 16);
        ASSERT_EQ(REPLACE$(std::move(roomy), search, replacement), expected) << kernels.name;
      }
    }
  });
}

// More matches than a growing replacement keeps from its count (512): the
// rest must still be found and replaced, not left as unwritten bytes.
TEST(Kernels, ReplacePastTheKeptMatches) {
  std::string text;
  for (int i = 0; i < 600; ++i) text += "ab.";
  std::string expected;
  for (int i = 0; i < 600; ++i) expected += "abc.";
  WithEachKernel([&](const Kernels& kernels) {
    EXPECT_EQ(REPLACE$(text, "ab", "abc"), expected) << kernels.name;
    EXPECT_EQ(REPLACE$(std::string(text), "ab", "abc"), expected) << kernels.name;
  });
}

// A text long enough for the one-pass growing replacement, with as many
// matches as it has room for, one more, one fewer, and a few more.
TEST(Kernels, ReplaceAroundTheKeptMatchesInOnePass) {
  for (int matches : {511, 512, 513, 520}) {
    std::string text;
    for (int i = 0; i < matches; ++i) text += std::string(20, 'x') + "ab";
    const std::string expected = multab_reference::Replace(text, "ab", "abc");
    WithEachKernel([&](const Kernels& kernels) {
      EXPECT_EQ(REPLACE$(text, "ab", "abc"), expected) << kernels.name << ": " << matches;
      EXPECT_EQ(REPLACE$(std::string(text), "ab", "abc"), expected)
          << kernels.name << ": " << matches;
    });
  }
}

// Stretches between matches long enough to be copied by streaming stores,
// from every alignment of the destination.
TEST(Kernels, ReplaceWithLongStretchesBetweenMatches) {
  for (size_t offset = 0; offset < 17; ++offset) {
    const std::string text = std::string(40000 + offset, 'x') + "ab" + std::string(33333, 'y') +
                             "ab" + std::string(17, 'z');
    const std::string expected = multab_reference::Replace(text, "ab", "abc");
    WithEachKernel([&](const Kernels& kernels) {
      EXPECT_EQ(REPLACE$(text, "ab", "abc"), expected) << kernels.name << ": " << offset;
    });
  }
}

// Stretches without a candidate around the 128 bytes from which the
// search's copy takes them whole, between matches of a needle that the
// filter does not compare in full, replaced by shorter, equal and longer
// strings in every way a result is written.
TEST(Kernels, ReplaceAcrossStretchesWithoutACandidate) {
  for (size_t gap : {0, 60, 127, 128, 129, 191, 192, 193, 200, 320, 1000}) {
    for (size_t lead : {0, 1, 31, 64}) {
      std::string text(lead, 'x');
      for (int i = 0; i < 5; ++i) text += std::string(gap, 'x') + "abcd";
      text += std::string(gap, 'y');
      for (const char* replacement : {"", "wz", "wxyz", "abcdef"}) {
        const std::string expected = multab_reference::Replace(text, "abcd", replacement);
        WithEachKernel([&](const Kernels& kernels) {
          const std::string where = std::string(kernels.name) + ": gap " + std::to_string(gap) +
                                    ", lead " + std::to_string(lead) + ", -> " + replacement;
          EXPECT_EQ(REPLACE$(text, "abcd", replacement), expected) << where;
          EXPECT_EQ(REPLACE$(std::string(text), "abcd", replacement), expected) << where;
          std::string roomy = text;
          roomy.reserve(2 * text.size());
          EXPECT_EQ(REPLACE$(std::move(roomy), "abcd", replacement), expected) << where;
        });
      }
    }
  }
}

// Runs of one byte longer than a vector lane's count can hold before it is
// added up (255 vectors), counted and replaced by the growing path.
TEST(Kernels, ReplaceInLongRunsOfOneByte) {
  for (size_t n : {size_t{8159}, size_t{8160}, size_t{8161}, size_t{20000}}) {
    const std::string text(n, 'a');
    WithEachKernel([&](const Kernels& kernels) {
      EXPECT_EQ(REPLACE$(text, "a", "bc"), multab_reference::Replace(text, "a", "bc"))
          << kernels.name << ": " << n;
      EXPECT_EQ(REPLACE$(text, "a", "bcd"), multab_reference::Replace(text, "a", "bcd"))
          << kernels.name << ": " << n;
    });
  }
}

TEST(Kernels, ReverseCopyAgreesWithTheReference) {
  WithEachKernel([](const Kernels& kernels) {
    std::mt19937 random(13);
    for (size_t n : kSizes) {
      std::string s(n, ' ');
      for (char& c : s) c = static_cast<char>(random());
      ASSERT_EQ(REVERSE$(s), std::string(s.rbegin(), s.rend())) << kernels.name << ": " << n;
    }
  });
}

// The in-place reverse on every length up to 300 at every place in a
// vector, in a buffer that ends with the value.
TEST(Kernels, ReverseInPlaceAtEveryLengthAndAlignment) {
  WithEachKernel([](const Kernels& kernels) {
    std::mt19937 random(29);
    for (size_t n = 0; n <= 300; ++n) {
      std::string s(n, ' ');
      for (char& c : s) c = static_cast<char>(random());
      for (size_t offset = 0; offset < 32; ++offset) {
        std::vector<char> buffer = Placed(s, offset);
        kernels.reverse_in_place(buffer.data() + offset, n);
        ASSERT_EQ(std::string(buffer.data() + offset, n), std::string(s.rbegin(), s.rend()))
            << kernels.name << ": " << n << " bytes at " << offset;
        ASSERT_TRUE(std::all_of(buffer.begin(),
                                buffer.begin() + static_cast<std::ptrdiff_t>(offset),
                                [](char c) { return c == '#'; }))
            << kernels.name << ": " << n << " bytes at " << offset;
      }
    }
  });
}

TEST(Kernels, CaseAgreesWithTheReference) {
  WithEachKernel([](const Kernels& kernels) {
    std::mt19937 random(3);
    for (size_t n : kSizes) {
      for (int round = 0; round < 2; ++round) {
        std::string s(n, ' ');
        for (char& c : s) c = static_cast<char>(round ? random() : "aZ b,'9\t-Q."[random() % 11]);
        const std::string lower = multab_reference::Lower(s), upper = multab_reference::Upper(s),
                          mixed = multab_reference::Mixed(s);
        ASSERT_EQ(LCASE$(s), lower) << kernels.name << ": " << n;
        ASSERT_EQ(UCASE$(s), upper) << kernels.name << ": " << n;
        ASSERT_EQ(MCASE$(s), mixed) << kernels.name << ": " << n;
        ASSERT_EQ(LCASE$(std::string(s)), lower) << kernels.name << ": " << n;
        ASSERT_EQ(UCASE$(std::string(s)), upper) << kernels.name << ": " << n;
        ASSERT_EQ(MCASE$(std::string(s)), mixed) << kernels.name << ": " << n;
      }
    }
  });
}

// Each kernel's own results on every length from 0 to 300, from and to
// every alignment within a vector, into a buffer of its own and in place,
// with guard bytes on either side of what it may write: the vectors, the
// half-width vectors and the word steps of the last bytes all meet their
// edges here. The bytes sit at the edges of the letters' ranges and of the
// top bit, where a step that compares by a word's low seven bits or lets a
// borrow cross from byte to byte would go wrong.
class KernelsOnEveryLength : public ::testing::Test {
 protected:
  static constexpr size_t kLongest = 300, kAlignments = 32, kGuard = 64;
  static constexpr char kGuardByte = '\x5a';

  // A value of n bytes from an alphabet of edges, by `random`.
  static std::string Edges(std::mt19937& random, size_t n) {
    static const char kEdges[] = "@AZ[`az{09 ./\t\x80\xc1\xda\xe1\xfa\xff";
    std::string s(n, ' ');
    for (char& c : s) c = kEdges[random() % (sizeof kEdges - 1)];
    return s;
  }

  // A buffer with `s` at offset `at` (0 to kAlignments - 1) past a 64-byte
  // boundary and guard bytes all around.
  struct Placed {
    Placed(const std::string& s, size_t offset) : at(offset), size(s.size()) {
      bytes.assign(kGuard + kAlignments + s.size() + kGuard, kGuardByte);
      std::copy(s.begin(), s.end(), data());
    }
    char* data() { return bytes.data() + Offset(); }
    std::string Value() { return std::string(data(), size); }
    // Whether every byte around the value is still a guard byte.
    bool Guarded() const {
      for (size_t i = 0; i < bytes.size(); ++i) {
        const bool inside = i >= Offset() && i < Offset() + size;
        if (!inside && bytes[i] != kGuardByte) return false;
      }
      return true;
    }
    size_t Offset() const {
      const auto base = reinterpret_cast<uintptr_t>(bytes.data());
      return kGuard - base % 64 + at;
    }
    size_t at, size;
    std::vector<char> bytes;
  };
};

TEST_F(KernelsOnEveryLength, CaseAgreesWithTheReference) {
  WithEachKernel([](const Kernels& kernels) {
    std::mt19937 random(17);
    for (size_t n = 0; n <= kLongest; ++n) {
      for (size_t at = 0; at < kAlignments; ++at) {
        const std::string s = Edges(random, n);
        const std::string upper = multab_reference::Upper(s), lower = multab_reference::Lower(s),
                          mixed = multab_reference::Mixed(s);
        const size_t to = (at * 7 + 3) % kAlignments;
        struct Job {
          const char* name;
          const std::string* expected;
          void (*run)(const Kernels&, char*, const char*, size_t);
        };
        const Job jobs[] = {
            {"upper", &upper,
             [](const Kernels& k, char* d, const char* p, size_t m) { k.flip_case(d, p, m, 'a'); }},
            {"lower", &lower,
             [](const Kernels& k, char* d, const char* p, size_t m) { k.flip_case(d, p, m, 'A'); }},
            {"mixed", &mixed,
             [](const Kernels& k, char* d, const char* p, size_t m) { k.mixed_case(d, p, m); }},
        };
        for (const Job& job : jobs) {
          Placed from(s, at), into(std::string(n, kGuardByte), to), in_place(s, at);
          job.run(kernels, into.data(), from.data(), n);
          job.run(kernels, in_place.data(), in_place.data(), n);
          ASSERT_EQ(into.Value(), *job.expected) << kernels.name << " " << job.name << ": " << n
                                                 << " bytes from " << at << " to " << to;
          ASSERT_EQ(in_place.Value(), *job.expected)
              << kernels.name << " " << job.name << " in place: " << n << " bytes at " << at;
          ASSERT_TRUE(into.Guarded() && in_place.Guarded() && from.Value() == s)
              << kernels.name << " " << job.name << ": " << n << " bytes at " << at;
        }
      }
    }
  });
}

TEST_F(KernelsOnEveryLength, ReverseCopyAgreesWithTheReference) {
  WithEachKernel([](const Kernels& kernels) {
    std::mt19937 random(19);
    for (size_t n = 0; n <= kLongest; ++n) {
      for (size_t at = 0; at < kAlignments; ++at) {
        const std::string s = Edges(random, n);
        const size_t to = (at * 7 + 3) % kAlignments;
        Placed from(s, at), into(std::string(n, kGuardByte), to);
        kernels.reverse_copy(into.data(), from.data(), n);
        ASSERT_EQ(into.Value(), std::string(s.rbegin(), s.rend()))
            << kernels.name << ": " << n << " bytes from " << at << " to " << to;
        ASSERT_TRUE(into.Guarded()) << kernels.name << ": " << n << " bytes to " << to;
      }
    }
  });
}

// The byte sought at every place of every length (and nowhere), alone or
// with another of it earlier, beside bytes that differ from it in one bit;
// the guard bytes around are the byte itself, which must not be found.
TEST_F(KernelsOnEveryLength, LastByteAgreesWithTheReference) {
  WithEachKernel([](const Kernels& kernels) {
    std::mt19937 random(23);
    for (const char byte : {'/', '.', kGuardByte, '\0', '\xff', '\x80'}) {
      for (size_t n = 0; n <= kLongest; ++n) {
        for (size_t at = 0; at < kAlignments; ++at) {
          std::string s = Edges(random, n);
          for (char& c : s) {
            if (c == byte) c = static_cast<char>(byte ^ (1 << (random() % 8)));
          }
          // Nowhere, at one place, at that place and another before it.
          const size_t place = n == 0 ? 0 : random() % n;
          for (int hits = 0; hits < 3 && (hits == 0 || n > 0); ++hits) {
            if (hits == 1) s[place] = byte;
            if (hits == 2 && place > 0) s[random() % place] = byte;
            std::vector<char> bytes(kGuard + kAlignments + n + kGuard, byte);
            char* const p = bytes.data() + kGuard + at;
            std::copy(s.begin(), s.end(), p);
            const char* hit = kernels.last_byte(p, n, byte);
            const size_t expected = std::string_view(s).rfind(byte);
            const std::string where = std::string(kernels.name) + ": " +
                                      std::to_string(static_cast<unsigned char>(byte)) + " in " +
                                      std::to_string(n) + " bytes at " + std::to_string(at) + ", " +
                                      std::to_string(hits) + " placed";
            if (expected == std::string_view::npos) {
              ASSERT_EQ(hit, nullptr) << where;
            } else {
              ASSERT_EQ(hit, p + expected) << where;
            }
          }
        }
      }
    }
  });
}

// A path's last "/" and the last "." after it on every length, with no
// slash, one, or two; dots before the slash, after it or in both places;
// the marks at the ends of the vectors too. The guard bytes around are
// slashes and dots, which must not be taken.
TEST_F(KernelsOnEveryLength, LastSlashAndDotAgreesWithTheReference) {
  WithEachKernel([](const Kernels& kernels) {
    std::mt19937 random(29);
    for (size_t n = 0; n <= kLongest; ++n) {
      for (size_t at = 0; at < kAlignments; ++at) {
        for (int round = 0; round < 6; ++round) {
          std::string s = Edges(random, n);
          for (char& c : s) {
            if (c == '/' || c == '.') c = static_cast<char>(c ^ (1 << (random() % 8)));
          }
          // Rounds 1 to 5 add up to round marks, at any place or at an end.
          for (int mark = 0; mark < round && n > 0; ++mark) {
            const size_t place = random() % 4 == 0 ? (random() % 2 == 0 ? 0 : n - 1) : random() % n;
            s[place] = random() % 2 == 0 ? '/' : '.';
          }
          std::vector<char> bytes(kGuard + kAlignments + n + kGuard, '/');
          for (size_t i = 0; i < bytes.size(); i += 2) bytes[i] = '.';
          char* const p = bytes.data() + kGuard + at;
          std::copy(s.begin(), s.end(), p);
          const SlashAndDot got = kernels.last_slash_and_dot(p, n);
          const std::string_view v(s);
          const size_t slash = v.rfind('/');
          const size_t after = slash == std::string_view::npos ? 0 : slash + 1;
          const size_t dot = v.substr(after).rfind('.');
          const std::string where =
              std::string(kernels.name) + ": \"" + s + "\" at " + std::to_string(at);
          ASSERT_EQ(got.slash, slash == std::string_view::npos ? nullptr : p + slash) << where;
          ASSERT_EQ(got.dot, dot == std::string_view::npos ? nullptr : p + after + dot) << where;
        }
      }
    }
  });
}

}  // namespace

#if defined(__unix__) && !defined(__EMSCRIPTEN__)
// Three pages, the first and last of which can't be read or written: a
// value that ends at the last, or starts just after the first, faults on a
// load of a byte past it, whether the sanitizers see the load or not (they
// don't see the masked ones).
class GuardPages {
 public:
  GuardPages() {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    base_ = static_cast<char*>(p);
    if (mprotect(base_, page_, PROT_NONE) != 0 ||
        mprotect(base_ + 2 * page_, page_, PROT_NONE) != 0) {
      munmap(base_, 3 * page_);
      base_ = nullptr;
    }
  }
  ~GuardPages() {
    if (base_ != nullptr) munmap(base_, 3 * page_);
  }
  GuardPages(const GuardPages&) = delete;
  GuardPages& operator=(const GuardPages&) = delete;
  bool Ready() const { return base_ != nullptr; }
  // `text` copied to the end of the readable page, or to its start.
  char* AtEnd(const std::string& text) { return Put(base_ + 2 * page_ - text.size(), text); }
  char* AtStart(const std::string& text) { return Put(base_ + page_, text); }

 private:
  static char* Put(char* at, const std::string& text) {
    std::copy(text.begin(), text.end(), at);
    return at;
  }
  size_t page_ = 0;
  char* base_ = nullptr;
};

// Every kernel on every length from 0 to 300, up against an unreadable page
// at its end and at its start, so that each length starts or ends at every
// place in a vector: the last bytes of each loop, masked or narrower, read
// nothing past the value, and the results are still right.
TEST(Kernels, NoLoadPastEitherEndOfAValueBetweenUnreadablePages) {
  GuardPages pages;
  if (!pages.Ready()) GTEST_SKIP() << "no pages could be mapped and protected: " << errno;
  WithEachKernel([&](const Kernels& kernels) {
    std::mt19937 random(23);
    GuardPages into;  // the reverse copy's own place, against the same pages
    ASSERT_TRUE(into.Ready());
    for (size_t n = 0; n <= 300; ++n) {
      const std::string text = Random(random, n, "ab/.c Az");
      for (const bool at_end : {true, false}) {
        const std::string where = std::string(kernels.name) + ": " + std::to_string(n) +
                                  (at_end ? " bytes before the page" : " bytes after the page");
        char* const p = at_end ? pages.AtEnd(text) : pages.AtStart(text);
        for (size_t m : {1, 2, 3, 8, 16, 17, 33, 64, 65}) {
          if (m > n) break;
          const std::string needle = text.substr(random() % (n - m + 1), m);
          const char* hit = kernels.find(p, n, needle.data(), m);
          ASSERT_EQ(hit == nullptr ? std::string::npos : static_cast<size_t>(hit - p),
                    text.find(needle))
              << where << ", needle of " << m;
          const std::string absent(m, 'x');
          ASSERT_EQ(kernels.find(p, n, absent.data(), m), nullptr) << where << ", needle of " << m;
        }
        ASSERT_EQ(kernels.count_byte(p, n, 'a'),
                  static_cast<size_t>(std::count(text.begin(), text.end(), 'a')))
            << where;
        const char* last = kernels.last_byte(p, n, '/');
        ASSERT_EQ(last == nullptr ? std::string::npos : static_cast<size_t>(last - p),
                  text.rfind('/'))
            << where;
        const SlashAndDot marks = kernels.last_slash_and_dot(p, n);
        ASSERT_EQ(marks.slash == nullptr ? std::string::npos : static_cast<size_t>(marks.slash - p),
                  text.rfind('/'))
            << where;
        for (const auto& [search, replacement] :
             {std::pair<std::string, std::string>{"a", "A"}, {"ab", "X"}, {"c A", "cc A"}}) {
          const std::string expected = multab_reference::Replace(text, search, replacement);
          std::vector<char> out(expected.size() + 64);
          char* end = kernels.replace(out.data(), p, p + n, search.data(), search.size(),
                                      replacement.data(), replacement.size());
          ASSERT_EQ(std::string(out.data(), end), expected) << where << ", " << search;
        }
        std::vector<char> out(2 * n + 64);
        char* end = kernels.replace_byte(out.data(), p, p + n, '/', "//", 2);
        ASSERT_EQ(std::string(out.data(), end), multab_reference::Replace(text, "/", "//"))
            << where;
        char* const reversed = at_end ? into.AtEnd(text) : into.AtStart(text);
        kernels.reverse_copy(reversed, p, n);
        ASSERT_EQ(std::string(reversed, n), std::string(text.rbegin(), text.rend())) << where;
        kernels.reverse_in_place(reversed, n);
        ASSERT_EQ(std::string(reversed, n), text) << where;
        kernels.flip_case(p, p, n, 'a');
        ASSERT_EQ(std::string(p, n), multab_reference::Upper(text)) << where;
        kernels.mixed_case(p, p, n);
        ASSERT_EQ(std::string(p, n), multab_reference::Mixed(text)) << where;
      }
    }
  });
}
#endif

// Where the CPU has AVX-512 F, BW and VL and BMI2, and the system saves
// their registers, the avx512 set is among those that every test here runs.
TEST(Kernels, TheAvx512SetRunsWhereTheMachineHasIt) {
#if MULTAB_AVX512 && defined(__GNUC__)
  __builtin_cpu_init();
  const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi2");
  const std::vector<const Kernels*> runnable = multab_strings::RunnableKernels();
  const bool runs = std::any_of(runnable.begin(), runnable.end(), [](const Kernels* kernels) {
    return std::string_view(kernels->name) == "avx512";
  });
  EXPECT_EQ(runs, has);
  if (!has) {
    GTEST_SKIP() << "this CPU or its system has no AVX-512 F, BW and VL with BMI2: the avx512 "
                    "kernels are built but none of these tests runs them";
  }
#else
  GTEST_SKIP() << "this build has no AVX-512 kernels (not x86-64, without SIMD, or a compiler "
                  "that this test can't ask for the CPU's features)";
#endif
}
