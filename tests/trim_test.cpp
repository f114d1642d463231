#include <gtest/gtest.h>

#include <cctype>

#include "multab.h"
#include "reference.h"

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

// Each trim of `value` against the reference, on copies that differ in how
// their buffer ends: text left over past the value (so that a byte past
// the end taken for part of it shows), a buffer of exactly the value's size
// where the value is too long to sit in the string object (so that a read
// past the buffer shows under the sanitizers), and each moved in.
void ExpectTrimsAgree(const std::string& value) {
  const std::string left = multab_reference::LeftTrim(value),
                    right = multab_reference::RightTrim(value),
                    both = multab_reference::Trim(value);
  std::string text_after(value.size() < 15 ? 15 : 48, 'y');
  text_after.assign(value);
  std::string exact(value.data(), value.size());
  for (const std::string* s : {&text_after, &exact}) {
    ASSERT_EQ(LTRIM$(*s), left) << testing::PrintToString(value);
    ASSERT_EQ(RTRIM$(*s), right) << testing::PrintToString(value);
    ASSERT_EQ(TRIM$(*s), both) << testing::PrintToString(value);
    ASSERT_EQ(LTRIM$(std::string(*s)), left) << testing::PrintToString(value);
    ASSERT_EQ(RTRIM$(std::string(*s)), right) << testing::PrintToString(value);
    ASSERT_EQ(TRIM$(std::string(*s)), both) << testing::PrintToString(value);
  }
}

// The white-space bytes and the bytes next to them in value, with a byte
// of text and the zero byte.
const char kProbes[] = {'\t',   '\n',   '\v',   '\f',   '\r',   ' ',  '\x08', '\x0e',
                        '\x1f', '\x21', '\x85', '\xa0', '\xff', '\0', 'x'};

// Every length to 40 (each side of the path for values of up to 16 bytes
// and well past it), each probe at each place in a value of white space and
// in one of text.
TEST(Trim, EachByteAtEachPlaceAgreesWithTheReference) {
  for (size_t n = 0; n <= 40; ++n) {
    for (char fill : {' ', '\r', 'x'}) {
      for (size_t place = 0; place < n; ++place) {
        for (char probe : kProbes) {
          std::string value(n, fill);
          value[place] = probe;
          ASSERT_NO_FATAL_FAILURE(ExpectTrimsAgree(value));
        }
      }
    }
  }
}

// Text at each [begin, end) of each length to 40, white space around it of
// every kind: both ends of the text at every pair of places.
TEST(Trim, TextAtEachPlaceAgreesWithTheReference) {
  const std::string space = " \t\n\v\f\r";
  const std::string text = "a\x08\x0e\x1f!\x85\xa0\xff";
  for (size_t n = 0; n <= 40; ++n) {
    for (size_t begin = 0; begin <= n; ++begin) {
      for (size_t end = begin; end <= n; ++end) {
        std::string value;
        for (size_t i = 0; i < n; ++i) {
          const bool in_text = i >= begin && i < end;
          value += in_text ? text[(i + n) % text.size()] : space[(i + end) % space.size()];
        }
        ASSERT_NO_FATAL_FAILURE(ExpectTrimsAgree(value));
      }
    }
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
