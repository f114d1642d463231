/*
 * Runs VAL over a table of strings and the 32-bit integers it must give, whether or not they start
 * with a number.
 */
#include <gtest/gtest.h>

#include "multab.h"

namespace {

using namespace std::string_literals;

TEST(Val, ReadsTheLeadingDecimalNumber) {
  // Splitting a literal keeps the 3 out of the octal escape and the 5 out of the hex one.
  const std::pair<std::string, int32_t> cases[] = {
      {"42", 42},
      {"  -17xyz", -17},
      {"+8", 8},
      {"3.9", 3},
      {"007", 7},
      {"0x1A", 0},
      {"abc", 0},
      {"", 0},
      {"- 5", 0},
      {"+-5", 0},
      {"12\0"s
       "3",
       12},
      {"\t\n\v\f\r 9", 9},
      {"\xa0"
       "5",
       0},  // not white space
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      // out of range: saturates
      {"2147483648", INT32_MAX},
      {"99999999999", INT32_MAX},
      {"-2147483649", INT32_MIN},
      {"-99999999999999999999999999", INT32_MIN},
      {"000000000000000000000000012", 12},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(VAL(text), expected) << text;
}

}  // namespace
