/*
 * Pins down the byte-string slicing functions through a table of calls with expected results, then
 * the arguments that must throw, then a check that the caller's string is left alone.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "multab.h"

namespace {

using namespace std::string_literals;

struct SliceCase {
  const char* what;
  // A captureless lambda converts to this plain pointer, so the slicing runs in the loop, not
  // while the table is built.
  std::string (*slice)();
  std::string expected;
};

TEST(Slicing, Results) {
  // Positions count from 0: MID$ from 2 for 3 takes bytes 2 to 4, "cde". A negative count means
  // everything up to the end. Expected values holding zero bytes need the s suffix, as a plain
  // literal would end at the first one.
  const SliceCase cases[] = {
      {"LEFT$ 3", [] { return LEFT$("abcdef", 3); }, "abc"},
      {"LEFT$ 0", [] { return LEFT$("abcdef", 0); }, ""},
      {"LEFT$ past the end", [] { return LEFT$("abcdef", 10); }, "abcdef"},
      {"LEFT$ negative", [] { return LEFT$("abcdef", -1); }, "abcdef"},
      {"LEFT$ most negative", [] { return LEFT$("abcdef", INT32_MIN); }, "abcdef"},
      {"LEFT$ of empty", [] { return LEFT$("", 5); }, ""},
      {"MID$ 0 2", [] { return MID$("abcdef", 0, 2); }, "ab"},
      {"MID$ 2 3", [] { return MID$("abcdef", 2, 3); }, "cde"},
      {"MID$ count past the end", [] { return MID$("abcdef", 4, 10); }, "ef"},
      {"MID$ negative count", [] { return MID$("abcdef", 2, -1); }, "cdef"},
      {"MID$ start at the length", [] { return MID$("abcdef", 6, 2); }, ""},
      {"RIGHT$ 2", [] { return RIGHT$("abcdef", 2); }, "ef"},
      {"RIGHT$ all", [] { return RIGHT$("abcdef", 6); }, "abcdef"},
      {"RIGHT$ 0", [] { return RIGHT$("abcdef", 0); }, ""},
      {"RIGHT$ 0 of empty", [] { return RIGHT$("", 0); }, ""},
      {"REVERSE$", [] { return REVERSE$("abc"); }, "cba"},
      {"REVERSE$ of empty", [] { return REVERSE$(""); }, ""},
      {"REVERSE$ zero byte", [] { return REVERSE$("a\0b"s); }, "b\0a"s},
      {"REVERSE$ high bytes", [] { return REVERSE$("\xc3\xa9"); }, "\xa9\xc3"},
      {"MID$ keeps zero bytes", [] { return MID$("x\0y\0z"s, 1, 3); }, "\0y\0"s},
      {"RIGHT$ keeps zero bytes", [] { return RIGHT$("ab\0"s, 2); }, "b\0"s},
  };
  for (const SliceCase& c : cases) EXPECT_EQ(c.slice(), c.expected) << c.what;
}

// A MID$ start equal to the length gives an empty string, so 7 is the first bad start for six
// bytes. RIGHT$ rejects a count that LEFT$ would cut down to the length.
TEST(Slicing, StartBeyondTheLengthThrowsOutOfRange) {
  EXPECT_THROW(MID$("abcdef", 7, 1), std::out_of_range);
  EXPECT_THROW(MID$("abcdef", -1, 2), std::out_of_range);
  // The start is checked even when no bytes are asked for.
  EXPECT_THROW(MID$("", 1, 0), std::out_of_range);
  EXPECT_THROW(RIGHT$("abcdef", 7), std::out_of_range);
  EXPECT_THROW(RIGHT$("abcdef", -1), std::out_of_range);
  EXPECT_THROW(RIGHT$("", 1), std::out_of_range);
  EXPECT_NO_THROW(LEFT$("", INT32_MAX));
}

TEST(Slicing, CallersValueIsUnchanged) {
  std::string s = "abcdef";
  LEFT$(s, 2);
  MID$(s, 1, 2);
  RIGHT$(s, 3);
  REVERSE$(s);
  EXPECT_EQ(s, "abcdef");
}

}  // namespace
