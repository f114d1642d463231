#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "kernels.h"
#include "multab.h"
#include "reference.h"
#include "support/mapped_zeros.h"

namespace {

using namespace std::string_literals;

struct InstrCase {
  std::string s, t;
  uint64_t start;
  int32_t expected;
};

TEST(Instr, Positions) {
  const InstrCase cases[] = {
      {"hello world", "o", 0, 4},
      {"hello world", "o", 5, 7},
      {"hello world", "o", 8, -1},
      {"hello world", "hello", 0, 0},
      {"hello world", "xyz", 0, -1},
      {"hello world", "world", 0, 6},
      {"hello world", "world", 6, 6},
      {"hello world", "world", 7, -1},
      {"Hello", "h", 0, -1},
      {"abc", "c", 3, -1},  // start at the length searches an empty rest
      {"abc", "abcd", 0, -1},
      {"a\0b\0c"s, "\0c"s, 0, 3},
      {"a\0b\0c"s, "\0"s, 2, 3},
      {"\xff\xfe\xff"s, "\xff"s, 1, 2},
      // the degenerate cases that return 0
      {"", "a", 0, 0},
      {"abc", "", 0, 0},
      {"abc", "c", 4, 0},
      {"abc", "c", UINT64_MAX, 0},
  };
  for (const InstrCase& c : cases) {
    EXPECT_EQ(INSTR(c.s, c.t, c.start), c.expected) << c.s << " / " << c.t << " from " << c.start;
  }
}

// 2 GiB and a page of mapped zero bytes, searched from near the end so that
// only a few bytes are read: a position that does not fit the 32-bit result
// throws instead of coming back as its low 32 bits.
TEST(Instr, MatchPastInt32MaxThrows) {
  constexpr uint64_t kMax = INT32_MAX;
  constexpr uint64_t kSize = (uint64_t{1} << 31) + 4096;
  if (kSize > static_cast<uint64_t>(PTRDIFF_MAX)) {
    GTEST_SKIP() << "no object here is larger than PTRDIFF_MAX (" << PTRDIFF_MAX
                 << " bytes), so every position in a string fits the 32-bit result";
  }
  const MappedZeros zeros(static_cast<size_t>(kSize));
  if (!zeros.ok()) GTEST_SKIP() << "cannot map 2 GiB of address space: " << zeros.error();
  const std::string_view s = zeros.view();
  const std::string zero(1, '\0');
  EXPECT_EQ(INSTR(s, zero, kMax), INT32_MAX);
  EXPECT_EQ(INSTR(s, "\0\0"s, kMax - 1), INT32_MAX - 1);
  EXPECT_EQ(INSTR(s, "\x01", kMax - 100), -1);  // read across the boundary, found nowhere
  for (uint64_t start : {kMax + 1, kMax + 11, uint64_t{s.size() - 1}}) {
    EXPECT_THROW(INSTR(s, zero, start), std::out_of_range) << start;
  }
}

// Long needles and haystacks, where the fast search takes over: agrees with
// std::string::find on texts of few letters, which produce many near misses.
TEST(Instr, AgreesWithStdFindOnRandomText) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string s(random() % 300, 'a'), t(1 + random() % 40, 'a');
    for (char& c : s) c = static_cast<char>('a' + random() % 2);
    for (char& c : t) c = static_cast<char>('a' + random() % 2);
    if (round % 3 == 0) s.insert(random() % (s.size() + 1), t);
    uint64_t start = s.empty() ? 0 : random() % s.size();
    int32_t got = INSTR(s, t, start);
    if (s.empty()) continue;
    EXPECT_EQ(got, multab_reference::Instr(s, t, start)) << s << " / " << t << " from " << start;
  }
}

TEST(Instr, WorstCaseNeedleFoundAtTheEnd) {
  std::string text(1 << 20, 'a');
  std::string needle = std::string(63, 'a') + "b";
  EXPECT_EQ(INSTR(text, needle, 0), -1);
  text += needle;
  EXPECT_EQ(INSTR(text, needle, 0), 1 << 20);
}

// First and last bytes match everywhere, so the quick filter passes every
// position and the search has to switch to its linear fallback midway.
TEST(Instr, NearMissesEverywhere) {
  std::string text(1 << 20, 'a');
  std::string needle = std::string(30, 'a') + "b" + std::string(30, 'a');
  EXPECT_EQ(INSTR(text, needle, 0), -1);
  for (size_t at : {size_t{5}, size_t{4000}, size_t{700001}, text.size() - needle.size()}) {
    std::string copy = text;
    copy[at + 30] = 'b';
    EXPECT_EQ(INSTR(copy, needle, 0), static_cast<int32_t>(at));
    EXPECT_EQ(REPLACE$(copy, needle, "X").size(), copy.size() - needle.size() + 1);
  }
}

struct InstrRevCase {
  std::string s, t;
  int64_t start;
  int32_t expected;
};

TEST(InstrRev, Positions) {
  const InstrRevCase cases[] = {
      {"a/b/c", "/", INT64_MAX, 3},
      {"a/b/c", "/", 3, 3},  // a match that begins at the start counts
      {"a/b/c", "/", 2, 1},
      {"a/b/c", "/", 0, -1},
      {"hello world", "o", 100, 7},  // a start past the end searches everything
      {"hello world", "hello", 0, 0},
      {"hello world", "world", 5, -1},  // the match must begin at or before the start
      {"hello world", "world", 6, 6},
      {"hello world", "xyz", 100, -1},
      {"Hello", "h", 4, -1},
      {"aaaa", "aa", 100, 2},
      {"aaaa", "aa", 1, 1},
      {"abc", "abcd", 100, -1},
      {"a\0b\0c"s, "\0"s, 100, 3},
      {"a\0b\0c"s, "\0b"s, 2, 1},
      {"\xff\xfe\xff"s, "\xff"s, 1, 0},
      // every case of nothing found is -1
      {"", "a", 0, -1},
      {"abc", "c", -1, -1},
      {"abc", "a", INT64_MIN, -1},
      // "" is found at the start, or at the length for a start past it
      {"abc", "", 1, 1},
      {"abc", "", 3, 3},
      {"abc", "", 100, 3},
      {"", "", 0, 0},
      {"abc", "", -1, -1},
  };
  for (const InstrRevCase& c : cases) {
    EXPECT_EQ(INSTRREV(c.s, c.t, c.start), c.expected)
        << c.s << " / " << c.t << " from " << c.start;
    if (c.start == INT64_MAX) {
      EXPECT_EQ(INSTRREV(c.s, c.t), c.expected) << c.s << " / " << c.t;
    }
  }
}

// Every start from before the beginning to past the end, on texts of two
// letters and needles of one to five, each kernel's last-byte search in
// turn: agrees with std::string::rfind.
TEST(InstrRev, AgreesWithTheReferenceAtEveryStart) {
  std::mt19937 random(41);
  multab_strings::WithEachKernel([&](const multab_strings::Kernels& kernels) {
    for (int round = 0; round < 400; ++round) {
      std::string s(random() % 80, 'a'), t(random() % 6, 'a');
      for (char& c : s) c = static_cast<char>('a' + random() % 2);
      for (char& c : t) c = static_cast<char>('a' + random() % 2);
      for (int64_t start = -2; start <= static_cast<int64_t>(s.size()) + 2; ++start) {
        ASSERT_EQ(INSTRREV(s, t, start), multab_reference::InstrRev(s, t, start))
            << kernels.name << ": " << s << " / " << t << " from " << start;
      }
      ASSERT_EQ(INSTRREV(s, t), multab_reference::InstrRev(s, t, INT64_MAX)) << s << " / " << t;
    }
  });
}

// The loop that walks matches from the end ends on every text, "" and a
// needle of "" included, and meets each match once.
TEST(InstrRev, LoopFromTheEndEnds) {
  const std::pair<std::string, std::string> cases[] = {{"", ";"},      {"a", ";"},  {";;", ";"},
                                                       {"a;b;c", ";"}, {"abc", ""}, {"", ""}};
  for (const auto& [s, t] : cases) {
    std::vector<int32_t> found;
    for (int32_t p = INSTRREV(s, t); p >= 0; p = INSTRREV(s, t, p - 1)) {
      found.push_back(p);
      ASSERT_LE(found.size(), s.size() + 1) << s << " / " << t;
    }
    std::vector<int32_t> expected;
    for (int64_t p = multab_reference::InstrRev(s, t, INT64_MAX); p >= 0;
         p = multab_reference::InstrRev(s, t, p - 1)) {
      expected.push_back(static_cast<int32_t>(p));
    }
    EXPECT_EQ(found, expected) << s << " / " << t;
  }
}

// The last match in 2 GiB and a page of mapped zeros lies past INT32_MAX:
// it throws, as INSTR does, while a start below it finds one that fits.
TEST(InstrRev, MatchPastInt32MaxThrows) {
  constexpr uint64_t kSize = (uint64_t{1} << 31) + 4096;
  if (kSize > static_cast<uint64_t>(PTRDIFF_MAX)) {
    GTEST_SKIP() << "no object here is larger than PTRDIFF_MAX (" << PTRDIFF_MAX
                 << " bytes), so every position in a string fits the 32-bit result";
  }
  const MappedZeros zeros(static_cast<size_t>(kSize));
  if (!zeros.ok()) GTEST_SKIP() << "cannot map 2 GiB of address space: " << zeros.error();
  const std::string_view s = zeros.view();
  EXPECT_EQ(INSTRREV(s, "\0"s, INT32_MAX), INT32_MAX);
  EXPECT_EQ(INSTRREV(s, "\0\0"s, INT32_MAX), INT32_MAX);
  EXPECT_THROW(INSTRREV(s, "\0"s), std::out_of_range);
  EXPECT_THROW(INSTRREV(s, ""), std::out_of_range);
  EXPECT_THROW(INSTRREV(s, "\0"s, int64_t{INT32_MAX} + 1), std::out_of_range);
}

struct ReplaceCase {
  std::string text, search, replacement, expected;
};

TEST(Replace, Results) {
  const ReplaceCase cases[] = {
      {"a-b-c", "-", "+", "a+b+c"},
      {"aaa", "a", "aa", "aaaaaa"},
      {"aaaa", "aa", "b", "bb"},
      {"aaa", "aa", "b", "ba"},
      {"abcabc", "abc", "", ""},
      {"abc", "x", "y", "abc"},
      {"", "a", "b", ""},
      {"abc", "abcd", "x", "abc"},
      {"the cat the hat", "the", "THE", "THE cat THE hat"},
      {"a, b, c", ", ", ",", "a,b,c"},
      {"x y", " ", "  ", "x  y"},
      {"aXbXc", "X", "<long>", "a<long>b<long>c"},
      {"abab", "ab", "abab", "abababab"},  // inserted text is not searched again
      {"a\0b\0"s, "\0"s, "--", "a--b--"},
      {"\xc3\xa9t\xc3\xa9"s, "\xc3\xa9"s, "e", "ete"},
      {"abc", "", "x", "abc"},  // an empty search string changes nothing
  };
  for (const ReplaceCase& c : cases) {
    EXPECT_EQ(REPLACE$(c.text, c.search, c.replacement), c.expected)
        << c.text << " / " << c.search << " / " << c.replacement;
  }
}

// The in-place rewrite against the plain one-replacement-at-a-time loop, on
// texts where matches are dense, adjacent and at both ends.
TEST(Replace, AgreesWithStepByStepReplacement) {
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 100, 'a'), search(1 + random() % 4, 'a'),
        replacement(random() % 7, 'c');
    for (char& c : text) c = static_cast<char>('a' + random() % 2);
    for (char& c : search) c = static_cast<char>('a' + random() % 2);
    EXPECT_EQ(REPLACE$(text, search, replacement),
              multab_reference::Replace(text, search, replacement))
        << text << " / " << search << " / " << replacement;
  }
}

TEST(Search, CallersValuesAreUnchanged) {
  std::string s = "a-b", t = "-", r = "+++";
  INSTR(s, t, 0);
  INSTRREV(s, t, 2);
  REPLACE$(s, t, r);
  EXPECT_EQ(s, "a-b");
  EXPECT_EQ(t, "-");
  EXPECT_EQ(r, "+++");
}

}  // namespace
