/*
 * Checks that ENC$ puts one byte before and one after a string, each the low byte of a 32-bit
 * code.
 */
#include <gtest/gtest.h>

#include "multab.h"

namespace {

using namespace std::string_literals;

TEST(Enc, EnclosesBetweenTheLowBytesOfTheCodes) {
  struct Case {
    std::string s;
    int32_t open, close;
    std::string expected;
  };
  // 290 is 256 + 34, so it gives the same quote mark as 34.
  const Case cases[] = {
      {"abc", 40, 41, "(abc)"},     {"abc", 34, 34, "\"abc\""},
      {"", 91, 93, "[]"},           {"x", 290, 34, "\"x\""},
      {"x", 0, 0, "\0x\0"s},        {"x", -1, 255, "\xffx\xff"},
      {"a\0b"s, 40, 41, "(a\0b)"s}, {"x", INT32_MIN, INT32_MAX, "\0x\xff"s},
  };
  for (const Case& c : cases) {
    std::string result = ENC$(c.s, c.open, c.close);
    EXPECT_EQ(result, c.expected) << c.open << " " << c.close;
    EXPECT_EQ(result.size(), c.s.size() + 2);
  }
}

}  // namespace
