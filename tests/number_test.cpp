#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "multab.h"
#include "reference.h"

namespace {

using namespace std::string_literals;

TEST(Val, ReadsTheLeadingDecimalNumber) {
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

// Numbers of 0 to 12 digits after blanks and signs, followed by nothing or
// by each byte value and a digit that isn't the number's, each in a buffer
// of exactly its size, so that a read past its end is one that the
// sanitizers see: the eight-digit step at every count of digits and every
// length of what is left to read, against the plain loop.
TEST(Val, AgreesWithTheReferenceAtEveryLength) {
  std::mt19937 random(31);
  const std::string prefixes[] = {"", " ", "-", "+", "  -", "\t+", "0", "+-"};
  for (size_t digits = 0; digits <= 12; ++digits) {
    for (const std::string& prefix : prefixes) {
      for (int after = -1; after < 256; ++after) {
        std::string text = prefix;
        // Random digits, and now and then all nines or all zeros.
        const int fill = static_cast<int>(random() % 8);
        for (size_t i = 0; i < digits; ++i) {
          text += fill == 0 ? '9' : fill == 1 ? '0' : static_cast<char>('0' + random() % 10);
        }
        if (after >= 0) {
          text += static_cast<char>(after);
          text += '7';
        }
        const auto exact = std::make_unique<char[]>(text.size());
        std::memcpy(exact.get(), text.data(), text.size());
        ASSERT_EQ(VAL(std::string_view(exact.get(), text.size())), multab_reference::Val(text))
            << '"' << text << '"';
      }
    }
  }
}

}  // namespace
