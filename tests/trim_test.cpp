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
