#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "multab.h"
#include "reference.h"

namespace {

using namespace std::string_literals;

template <typename Range>
std::vector<std::string> Collected(const Range& lines) {
  std::vector<std::string> out;
  for (std::string_view line : lines) out.emplace_back(line);
  return out;
}

using Lines = std::vector<std::string>;

TEST(Lines, CutsAtLineFeedsWithoutTheirCarriageReturns) {
  const std::pair<std::string, Lines> cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"\n", {""}},
      {"\n\n", {"", ""}},
      {"a\n\nc", {"a", "", "c"}},
      {"a\r\nb\n\nc", {"a", "b", "", "c"}},
      {"\r\n", {""}},
      {"\r", {""}},  // one carriage return at a line's end goes, LF or not
      {"a\r", {"a"}},
      {"a\r\r\n", {"a\r"}},  // only one
      {"a\rb\n", {"a\rb"}},  // inside a line it stays
      {"\ra\n", {"\ra"}},
      {";;", {";;"}},
      {"x\0y\n\0"s, {"x\0y"s, "\0"s}},  // zero bytes are bytes
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(Collected(LINES(text)), expected) << '"' << text << '"';
    EXPECT_EQ(Collected(LINES(std::string(text))), expected) << '"' << text << '"';
  }
}

// Every text of up to seven bytes of "a", CR and LF: the lines against the
// byte-by-byte reference.
TEST(Lines, AgreesWithTheReferenceOnEveryShortText) {
  const char bytes[] = {'a', '\r', '\n'};
  for (size_t length = 0; length <= 7; ++length) {
    size_t count = 1;
    for (size_t i = 0; i < length; ++i) count *= 3;
    for (size_t code = 0; code < count; ++code) {
      std::string text;
      for (size_t rest = code, i = 0; i < length; ++i, rest /= 3) text += bytes[rest % 3];
      ASSERT_EQ(Collected(LINES(std::string_view(text))), multab_reference::Lines(text))
          << '"' << text << '"';
    }
  }
}

// A temporary's text is held by the range for the whole loop: the lines,
// longer than a string's inline buffer, live on the heap, where a view of a
// destroyed string is a use after free under AddressSanitizer. (LOADFILE$'s
// result in a range-for: argument_kinds_test.cpp.)
TEST(Lines, RangeForOverATemporaryIsSafe) {
  const std::string first(40, 'x'), second(50, 'y');
  Lines seen;
  for (std::string_view line : LINES(first + "\r\n" + second + "\r\n")) seen.emplace_back(line);
  EXPECT_EQ(seen, (Lines{first, second}));
}

// A moved-in string is kept, not copied: the lines point into its buffer,
// which a move of the range takes along. A viewed text is read in place.
TEST(Lines, MovedInTextIsKeptAndViewedTextIsReadInPlace) {
  std::string text = std::string(40, 'a') + "\n" + std::string(40, 'b');
  const char* buffer = text.data();
  auto lines = LINES(std::move(text));
  EXPECT_EQ(lines.begin()->data(), buffer);
  auto moved = std::move(lines);
  EXPECT_EQ(moved.begin()->data(), buffer);
  EXPECT_EQ(Collected(moved), (Lines{std::string(40, 'a'), std::string(40, 'b')}));

  const std::string kept = "one\ntwo";
  auto viewed = LINES(kept);
  EXPECT_EQ(viewed.begin()->data(), kept.data());
  EXPECT_EQ(std::next(viewed.begin())->data(), kept.data() + 4);
  EXPECT_EQ(kept, "one\ntwo");
}

// The range works with the standard algorithms: a forward iterator whose
// copies walk on their own.
TEST(Lines, IteratorsAreForwardIterators) {
  const auto lines = LINES("a\nbb\n\nccc");
  EXPECT_EQ(std::distance(lines.begin(), lines.end()), 4);
  auto it = lines.begin();
  auto copy = it++;
  EXPECT_EQ(*copy, "a");
  EXPECT_EQ(*it, "bb");
  EXPECT_EQ(it->size(), 2U);
  EXPECT_TRUE(copy != it);
  ++copy;
  EXPECT_TRUE(copy == it);
  EXPECT_TRUE(LINES("").begin() == LINES("").end());
  EXPECT_TRUE(LINES("x").begin() != LINES("x").end());
}

}  // namespace
