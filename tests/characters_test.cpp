/*
 * Checks conversion between bytes and codes, strings made by repeating one byte, and byte lengths,
 * where a code, position or count out of range must throw std::out_of_range instead of being
 * clamped.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "multab.h"

namespace {

using namespace std::string_literals;

// Every byte value, on its own and inside a string, both ways.
TEST(Characters, ChrAndAscOfEveryByte) {
  std::string all;
  // Where char is signed, codes from 128 up become negative chars, so ASC must widen them as
  // unsigned: byte 200 gives 200, not -56.
  for (int32_t code = 0; code < 256; ++code) {
    const std::string byte(1, static_cast<char>(code));
    EXPECT_EQ(CHR$(code), byte) << code;
    EXPECT_EQ(ASC(byte), code) << code;
    EXPECT_EQ(ASC(byte + "z"), code) << code;
    all += byte;
  }
  // `all` holds byte n at position n, counted from 0, so the position doubles as the expected
  // code.
  for (int32_t position = 0; position < 256; ++position) {
    EXPECT_EQ(ASC(all, position), position);
  }
}

TEST(Characters, AscAndChrOutsideTheirRangeThrow) {
  EXPECT_THROW(CHR$(256), std::out_of_range);
  EXPECT_THROW(CHR$(-1), std::out_of_range);
  EXPECT_THROW(ASC(""), std::out_of_range);
  EXPECT_THROW(ASC("", 0), std::out_of_range);
  EXPECT_THROW(ASC("abc", 3), std::out_of_range);
  EXPECT_THROW(ASC("abc", -1), std::out_of_range);
  EXPECT_EQ(ASC("abc", 2), 'c');
}

struct RepeatCase {
  const char* what;
  std::string (*make)();
  std::string expected;
};

TEST(Characters, SpaceAndStringRepeatOneByte) {
  // The s suffix keeps zero bytes in the expected values; a plain "\0\0" would convert to an empty
  // std::string.
  const RepeatCase cases[] = {
      {"SPACE$ 3", [] { return SPACE$(3); }, "   "},
      {"SPACE$ 0", [] { return SPACE$(0); }, ""},
      {"STRING$ of a code", [] { return STRING$(3, 42); }, "***"},
      {"STRING$ of a char", [] { return STRING$(3, '-'); }, "---"},
      {"STRING$ of 0", [] { return STRING$(2, 0); }, "\0\0"s},
      {"STRING$ of 255", [] { return STRING$(2, 255); }, "\xff\xff"},
      {"STRING$ 0 times", [] { return STRING$(0, 65); }, ""},
      {"STRING$ of a string's first byte", [] { return STRING$(2, "ab"); }, "aa"},
      {"STRING$ of a zero byte", [] { return STRING$(3, "\0x"s); }, "\0\0\0"s},
      {"STRING$ of a string, 0 times", [] { return STRING$(0, "ab"); }, ""},
      {"STRING$ long", [] { return STRING$(1000, "z"); }, std::string(1000, 'z')},
  };
  for (const RepeatCase& c : cases) EXPECT_EQ(c.make(), c.expected) << c.what;
  EXPECT_THROW(SPACE$(-1), std::out_of_range);
  EXPECT_THROW(STRING$(-1, 65), std::out_of_range);
  EXPECT_THROW(STRING$(1, 256), std::out_of_range);
  EXPECT_THROW(STRING$(1, -1), std::out_of_range);
  EXPECT_THROW(STRING$(1, ""), std::out_of_range);
  // A count of 0 doesn't excuse an empty string: "ab" repeated 0 times gives "", but "" has no
  // first byte and still throws.
  EXPECT_THROW(STRING$(0, ""), std::out_of_range);
}

TEST(Characters, LenCountsBytes) {
  EXPECT_EQ(LEN(""), 0);
  EXPECT_EQ(LEN("abc"), 3);
  EXPECT_EQ(LEN("a\0b"s), 3);
  // The accented letter takes two bytes in UTF-8, so 3 + 2 = 5.
  EXPECT_EQ(LEN("caf\xc3\xa9"), 5);
  EXPECT_EQ(LEN(std::string(100000, 'x')), 100000);
}

}  // namespace
