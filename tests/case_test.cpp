#include <gtest/gtest.h>

#include <cctype>
#include <random>

#include "multab.h"
#include "reference.h"

namespace {

using namespace std::string_literals;

TEST(Case, LowerAndUpper) {
  EXPECT_EQ(LCASE$("Hello, WORLD! 123"), "hello, world! 123");
  EXPECT_EQ(UCASE$("Hello, WORLD! 123"), "HELLO, WORLD! 123");
  EXPECT_EQ(UCASE$("\xc3\xa9"), "\xc3\xa9");
  EXPECT_EQ(LCASE$("\xc9"), "\xc9");
  EXPECT_EQ(UCASE$("a\0b"s), "A\0B"s);
  EXPECT_EQ(LCASE$(""), "");
}

// Every byte at every position of a block longer than the vector width:
// only A-Z and a-z change, exactly as tolower and toupper do in "C".
TEST(Case, EveryByteMapsAsInTheCLocale) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  for (size_t offset = 0; offset < 17; ++offset) {
    std::string s = std::string(offset, '.') + all;
    std::string lower = LCASE$(s), upper = UCASE$(s);
    const std::string expected_lower = multab_reference::Lower(s),
                      expected_upper = multab_reference::Upper(s);
    ASSERT_EQ(lower.size(), s.size());
    ASSERT_EQ(upper.size(), s.size());
    for (size_t i = 0; i < s.size(); ++i) {
      int c = static_cast<unsigned char>(s[i]);
      EXPECT_EQ(lower[i], expected_lower[i]) << c;
      EXPECT_EQ(upper[i], expected_upper[i]) << c;
    }
  }
}

TEST(Case, MixedCase) {
  const std::pair<std::string, std::string> cases[] = {
      {"hello world", "Hello World"},
      {"ABC def", "Abc Def"},
      {"o'neil-smith", "O'Neil-Smith"},
      {"don't", "Don'T"},
      {"hello_world", "Hello_World"},
      {"x.y.z", "X.Y.Z"},
      {"1st place", "1St Place"},
      {"abc123def", "Abc123def"},
      {"  x", "  X"},
      {"", ""},
      {"one\ttwo\nthree", "One\tTwo\nThree"},
      {"GOOD MORNING", "Good Morning"},
      {"\xc3\xa9lan", "\xc3\xa9Lan"},
      {"a\0b"s, "A\0b"s},  // a zero byte does not separate words
      {"123", "123"},
  };
  for (const auto& [argument, expected] : cases) EXPECT_EQ(MCASE$(argument), expected) << argument;
}

// Each byte before a letter: capitalises it exactly when the byte is white
// space or punctuation in the "C" locale.
TEST(Case, MixedCaseSeparatorsAreTheCLocaleClasses) {
  for (int c = 0; c < 256; ++c) {
    if (std::isalpha(c)) continue;
    std::string s = "a"s + static_cast<char>(c) + "b";
    bool separates = std::isspace(c) || std::ispunct(c);
    EXPECT_EQ(MCASE$(s)[2], separates ? 'B' : 'b') << c;
  }
}

// Long random values, which go through the 64-byte blocks and across their
// edges, against the rules applied one byte at a time.
TEST(Case, MixedCaseAgreesWithTheByteRulesOnLongValues) {
  std::mt19937 random(13);
  const std::string alphabet = "aZ b,'9\t\x80\xc3\0-_.Qx"s;
  for (int round = 0; round < 500; ++round) {
    std::string s(random() % 300, ' ');
    for (char& c : s)
      c = round % 2 ? alphabet[random() % alphabet.size()] : static_cast<char>(random());
    ASSERT_EQ(MCASE$(s), multab_reference::Mixed(s)) << round;
  }
}

TEST(Case, CallersValueIsUnchanged) {
  std::string s = "MiXeD";
  LCASE$(s);
  UCASE$(s);
  MCASE$(s);
  EXPECT_EQ(s, "MiXeD");
}

}  // namespace
