#include <gtest/gtest.h>

#include <cctype>

#include "multab.h"

namespace {

using namespace std::string_literals;

struct TrimCase {
  std::string argument, left, right, both;
};

TEST(Trim, Results) {
  const TrimCase cases[] = {
      {"", "", "", ""},
      {"   ", "", "", ""},
      {"abc", "abc", "abc", "abc"},
      {"  a  b  ", "a  b  ", "  a  b", "a  b"},
      {" x", "x", " x", "x"},
      {"x ", "x ", "x", "x"},
      {"\t\nx\r\v\f", "x\r\v\f", "\t\nx", "x"},
      {" \0 "s, "\0 "s, " \0"s, "\0"s},
      {"\xa0x\xa0", "\xa0x\xa0", "\xa0x\xa0", "\xa0x\xa0"},
      {" \xc2\xa0", "\xc2\xa0", " \xc2\xa0", "\xc2\xa0"},
      {"a \t\n b", "a \t\n b", "a \t\n b", "a \t\n b"},
  };
  for (const TrimCase& c : cases) {
    EXPECT_EQ(LTRIM$(c.argument), c.left);
    EXPECT_EQ(RTRIM$(c.argument), c.right);
    EXPECT_EQ(TRIM$(c.argument), c.both);
  }
}

// Runs of white space on each side of one, two and several vector widths
// (16 bytes and beyond), around text with white space inside it: values
// longer than the one-compare path for short values, and just at its edge.
TEST(Trim, LongRunsOfWhiteSpaceOnEachSide) {
  const std::string space = " \t\n\v\f\r";
  auto run = [&](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += space[i % space.size()];
    return s;
  };
  for (size_t left : {0, 1, 14, 15, 16, 17, 31, 32, 33, 64, 65, 100}) {
    for (size_t right : {0, 1, 14, 15, 16, 17, 31, 32, 33, 64, 65, 100}) {
      for (const std::string& text : {"x"s, "a b"s, std::string(20, 'y') + " \t" + "z"}) {
        const std::string s = run(left) + text + run(right);
        EXPECT_EQ(LTRIM$(s), text + run(right)) << left << " / " << right;
        EXPECT_EQ(RTRIM$(s), run(left) + text) << left << " / " << right;
        EXPECT_EQ(TRIM$(s), text) << left << " / " << right;
        EXPECT_EQ(TRIM$(std::string(s)), text) << left << " / " << right;
      }
      EXPECT_EQ(TRIM$(run(left + right)), "") << left + right;
    }
  }
}

// Every byte on its own: trimmed away exactly when isspace says so in the
// "C" locale, which the process never leaves.
TEST(Trim, WhiteSpaceIsTheCLocaleSetForEveryByte) {
  for (int c = 0; c < 256; ++c) {
    std::string one(1, static_cast<char>(c));
    bool space = std::isspace(c) != 0;
    EXPECT_EQ(TRIM$(one).empty(), space) << c;
    EXPECT_EQ(LTRIM$(one + "x"), space ? "x" : one + "x") << c;
    EXPECT_EQ(RTRIM$("x" + one), space ? "x" : "x" + one) << c;
  }
}

TEST(Trim, CallersValueIsUnchanged) {
  std::string s = "  x  ";
  LTRIM$(s);
  RTRIM$(s);
  TRIM$(s);
  EXPECT_EQ(s, "  x  ");
}

}  // namespace
