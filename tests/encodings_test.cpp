// The string functions work on bytes, whatever encoding the text is in: the
// cases that docs/library.md ("Encodings") shows for UTF-8 and Latin-1 text.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "multab.h"

namespace {

struct EncodingCase {
  const char* what;
  std::function<std::string()> call;
  std::string expected;
};

// "é" is the two bytes C3 A9 in UTF-8 and the one byte E9 in Latin-1; "ü" is
// C3 BC and FC.
TEST(Encodings, BytesNotCharacters) {
  const EncodingCase cases[] = {
      {"UTF-8: UCASE$ leaves ü and é", [] { return UCASE$("m\xc3\xbcnchen caf\xc3\xa9"); },
       "M\xc3\xbcNCHEN CAF\xc3\xa9"},
      {"Latin-1: UCASE$ leaves ü and é", [] { return UCASE$("m\xfcnchen caf\xe9"); },
       "M\xfcNCHEN CAF\xe9"},
      {"UTF-8: LCASE$ leaves É",
       [] {
         return LCASE$(
             "\xc3\x89"
             "COLE");
       },
       "\xc3\x89"
       "cole"},
      {"Latin-1: LCASE$ leaves É",
       [] {
         return LCASE$(
             "\xc9"
             "COLE");
       },
       "\xc9"
       "cole"},
      {"UTF-8: MCASE$ capitalises the first ASCII letter", [] { return MCASE$("\xc3\xa9mile"); },
       "\xc3\xa9Mile"},
      {"Latin-1: MCASE$ capitalises the first ASCII letter", [] { return MCASE$("\xe9mile"); },
       "\xe9Mile"},
      {"UTF-8: REVERSE$ reverses the bytes of é", [] { return REVERSE$("n\xc3\xa9"); },
       "\xa9\xc3n"},
      {"Latin-1: REVERSE$ keeps é whole", [] { return REVERSE$("n\xe9"); }, "\xe9n"},
      {"UTF-8: LEFT$ 4 cuts é in half", [] { return LEFT$("caf\xc3\xa9", 4); }, "caf\xc3"},
      {"Latin-1: LEFT$ 4 takes the whole word", [] { return LEFT$("caf\xe9", 4); }, "caf\xe9"},
      {"UTF-8: padding to 6 bytes leaves café one column short",
       [] { return LEFT$("caf\xc3\xa9" + std::string(6, ' '), 6); }, "caf\xc3\xa9 "},
      {"UTF-8: SPLITPATH$ cuts at ASCII '/' and '.' only",
       [] { return SPLITPATH$("r\xc3\xa9sum\xc3\xa9s/caf\xc3\xa9.txt", SPLITPATH_NAME); },
       "caf\xc3\xa9"},
  };
  for (const EncodingCase& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
}

TEST(Encodings, LengthsAndPositionsCountBytes) {
  EXPECT_EQ(std::string("caf\xc3\xa9").size(), 5U);
  EXPECT_EQ(std::string("caf\xe9").size(), 4U);
  EXPECT_EQ(INSTR("caf\xc3\xa9 au lait", "au", 0), 6);
  EXPECT_EQ(INSTR("caf\xe9 au lait", "au", 0), 5);
  EXPECT_EQ(MID$("caf\xc3\xa9 au lait", 6, 2), "au");
  EXPECT_EQ(LEN("caf\xc3\xa9"), 5);
  EXPECT_EQ(LEN("caf\xe9"), 4);
  EXPECT_EQ(ASC("\xc3\xa9"), 0xC3);  // the first of é's two bytes
  EXPECT_EQ(ASC("\xe9"), 0xE9);
}

// What docs/library.md suggests for UTF-8: the characters of a valid UTF-8
// string are its bytes that are not continuation bytes (10xxxxxx).
TEST(Encodings, Utf8CharactersCountedByTheirFirstBytes) {
  auto characters = [](const std::string& s) {
    return std::count_if(s.begin(), s.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  };
  EXPECT_EQ(characters("m\xc3\xbcnchen caf\xc3\xa9"), 12);
  EXPECT_EQ(characters("\xe2\x82\xac 5"), 3);  // the euro sign takes three bytes
  EXPECT_EQ(characters(""), 0);
}

}  // namespace
