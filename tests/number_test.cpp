#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "multab.h"
#include "reference.h"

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

TEST(Str, IntegersAfterASpaceOrAMinus) {
  EXPECT_EQ(STR$(42), " 42");
  EXPECT_EQ(STR$(-17), "-17");
  EXPECT_EQ(STR$(0), " 0");
  EXPECT_EQ(STR$(INT32_MIN), "-2147483648");
  EXPECT_EQ(STR$(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(STR$(INT64_MAX), " 9223372036854775807");
  EXPECT_EQ(STR$(UINT64_MAX), " 18446744073709551615");
  EXPECT_EQ(STR$(int8_t{-128}), "-128");
  EXPECT_EQ(STR$(uint8_t{255}), " 255");
  EXPECT_EQ(STR$(size_t{7}), " 7");
}

// -n, but INT64_MIN, which has no positive twin, as it is.
int64_t Negated(int64_t n) { return n == INT64_MIN ? n : -n; }

// Every power of two and its neighbours, and random values of every size,
// against printf's "% lld".
TEST(Str, IntegersAgreeWithPrintf) {
  std::mt19937_64 random(5);
  for (int bit = 0; bit < 64; ++bit) {
    for (int64_t delta : {-1, 0, 1}) {
      const int64_t n = static_cast<int64_t>((uint64_t{1} << bit) + static_cast<uint64_t>(delta));
      ASSERT_EQ(STR$(n), multab_reference::Str(n)) << n;
      ASSERT_EQ(STR$(Negated(n)), multab_reference::Str(Negated(n))) << n;
      ASSERT_EQ(STR$(static_cast<uint64_t>(n)),
                multab_reference::StrUnsigned(static_cast<uint64_t>(n)));
    }
  }
  for (int round = 0; round < 10000; ++round) {
    const auto n = static_cast<int64_t>(random() >> (random() % 64));
    ASSERT_EQ(STR$(n), multab_reference::Str(n)) << n;
    ASSERT_EQ(STR$(Negated(n)), multab_reference::Str(Negated(n))) << n;
  }
}

TEST(Str, RealsInTheirShortestText) {
  const std::pair<double, std::string> doubles[] = {
      {0.1, " 0.1"},
      {-0.1, "-0.1"},
      {2.5, " 2.5"},
      {100, " 100"},
      {123456, " 123456"},
      {1e6, " 1e+06"},  // shorter than " 1000000"
      {1e16, " 1e+16"},
      {0.001, " 0.001"},
      {1e-5, " 1e-05"},
      {1.0 / 3, " 0.3333333333333333"},
      {-2.0 / 3, "-0.6666666666666666"},
      {0.1 + 0.2, " 0.30000000000000004"},
      {0.0, " 0"},
      {-0.0, " 0"},
      {5e-324, " 5e-324"},
      {DBL_MAX, " 1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), " inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), " nan"},
      {-std::numeric_limits<double>::quiet_NaN(), " nan"},
  };
  for (const auto& [x, expected] : doubles) EXPECT_EQ(STR$(x), expected) << expected;
  const std::pair<float, std::string> floats[] = {
      {0.1F, " 0.1"},    {1.0F / 3, " 0.33333334"},   {-2.5F, "-2.5"}, {16777216.0F, " 16777216"},
      {1e10F, " 1e+10"}, {FLT_MAX, " 3.4028235e+38"},
  };
  for (const auto& [x, expected] : floats) EXPECT_EQ(STR$(x), expected) << expected;
}

// Doubles and floats of every bit pattern's kind (random bits: huge, tiny,
// subnormal) and short decimals: STR$ against the fewest digits that printf
// finds, each read back to the same value.
TEST(Str, RealsAgreeWithTheFewestDigitsThatReadBack) {
  std::mt19937_64 random(9);
  for (int round = 0; round < 20000; ++round) {
    const uint64_t bits = random();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (round % 2 == 1)
      x = static_cast<double>(static_cast<int64_t>(bits % 2000001) - 1000000) / 1000;
    const std::string text = STR$(x);
    ASSERT_EQ(text, multab_reference::StrDouble(x)) << bits;
    if (std::isfinite(x)) {
      ASSERT_EQ(std::strtod(text.c_str(), nullptr), x) << text;
    }
    float f;
    const auto low = static_cast<uint32_t>(bits);
    std::memcpy(&f, &low, sizeof f);
    ASSERT_EQ(STR$(f), multab_reference::StrFloat(f)) << low;
  }
}

TEST(HexAndOct, InTheWidthOfTheirType) {
  EXPECT_EQ(HEX$(255), "FF");
  EXPECT_EQ(HEX$(0), "0");
  EXPECT_EQ(HEX$(-1), "FFFFFFFF");
  EXPECT_EQ(HEX$(INT32_MIN), "80000000");
  EXPECT_EQ(HEX$(int64_t{-1}), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(HEX$(int16_t{-1}), "FFFF");
  EXPECT_EQ(HEX$(int8_t{-128}), "80");
  EXPECT_EQ(HEX$(uint64_t{0xDEADBEEF12345678}), "DEADBEEF12345678");
  EXPECT_EQ(HEX$(0x0ABCDEF0), "ABCDEF0");
  EXPECT_EQ(OCT$(8), "10");
  EXPECT_EQ(OCT$(0), "0");
  EXPECT_EQ(OCT$(-1), "37777777777");
  EXPECT_EQ(OCT$(int64_t{-1}), "1777777777777777777777");
  EXPECT_EQ(OCT$(int16_t{-1}), "177777");
  EXPECT_EQ(OCT$(UINT64_MAX), "1777777777777777777777");
}

// Random values of each width, against printf's "%llX" and "%llo" of their
// bits in that width.
TEST(HexAndOct, AgreeWithPrintf) {
  std::mt19937_64 random(13);
  for (int round = 0; round < 5000; ++round) {
    const uint64_t bits = random() >> (random() % 64);
    const auto n64 = static_cast<int64_t>(bits);
    const auto n32 = static_cast<int32_t>(bits);
    const auto n16 = static_cast<int16_t>(bits);
    ASSERT_EQ(HEX$(n64), multab_reference::Hex(bits));
    ASSERT_EQ(OCT$(n64), multab_reference::Oct(bits));
    ASSERT_EQ(HEX$(n32), multab_reference::Hex(static_cast<uint32_t>(n32)));
    ASSERT_EQ(OCT$(n32), multab_reference::Oct(static_cast<uint32_t>(n32)));
    ASSERT_EQ(HEX$(n16), multab_reference::Hex(static_cast<uint16_t>(n16)));
    ASSERT_EQ(OCT$(n16), multab_reference::Oct(static_cast<uint16_t>(n16)));
  }
}

}  // namespace
