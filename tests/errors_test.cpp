// Every exception that the string functions throw: the type that callers
// catch, and a message that names the function and the values in the
// caller's terms.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "multab.h"
#include "support/mapped_zeros.h"

namespace {

using namespace std::string_literals;

enum class Kind { kOutOfRange, kLengthError };

struct ErrorCase {
  std::function<void()> call;
  Kind kind;
  std::string message;
};

void ExpectError(const ErrorCase& c) {
  try {
    c.call();
    ADD_FAILURE() << "no exception, expected \"" << c.message << '"';
  } catch (const std::out_of_range& e) {
    EXPECT_EQ(c.kind, Kind::kOutOfRange) << e.what();
    EXPECT_EQ(e.what(), c.message);
  } catch (const std::length_error& e) {
    EXPECT_EQ(c.kind, Kind::kLengthError) << e.what();
    EXPECT_EQ(e.what(), c.message);
  }
}

TEST(Errors, StartsAndCountsTheStringHasNoRoomFor) {
  const ErrorCase cases[] = {
      {[] { MID$("abcdef", 7, 1); }, Kind::kOutOfRange,
       "MID$: start 7 is past the end of the string's 6 bytes"},
      {[] { MID$("", 1, 0); }, Kind::kOutOfRange,
       "MID$: start 1 is past the end of the string's 0 bytes"},
      {[] { MID$("a", 2, 1); }, Kind::kOutOfRange,
       "MID$: start 2 is past the end of the string's 1 byte"},
      {[] { MID$("a\0b"s, INT32_MAX, 1); }, Kind::kOutOfRange,
       "MID$: start 2147483647 is past the end of the string's 3 bytes"},
      {[] { MID$("abcdef", -1, 2); }, Kind::kOutOfRange, "MID$: start -1 is negative"},
      {[] { MID$("abcdef", INT32_MIN, 2); }, Kind::kOutOfRange,
       "MID$: start -2147483648 is negative"},
      {[] { RIGHT$("ab", 5); }, Kind::kOutOfRange,
       "RIGHT$: count 5 is larger than the string's 2 bytes"},
      {[] { RIGHT$("", 1); }, Kind::kOutOfRange,
       "RIGHT$: count 1 is larger than the string's 0 bytes"},
      {[] { RIGHT$("abcdef", -1); }, Kind::kOutOfRange, "RIGHT$: count -1 is negative"},
      {[] { ASC(""); }, Kind::kOutOfRange,
       "ASC: position 0 is past the last of the string's 0 bytes"},
      {[] { ASC("abc", 3); }, Kind::kOutOfRange,
       "ASC: position 3 is past the last of the string's 3 bytes"},
      {[] { ASC("a", 1); }, Kind::kOutOfRange,
       "ASC: position 1 is past the last of the string's 1 byte"},
      {[] { ASC("abc", -1); }, Kind::kOutOfRange, "ASC: position -1 is negative"},
      {[] { SPACE$(-1); }, Kind::kOutOfRange, "SPACE$: count -1 is negative"},
      {[] { STRING$(INT32_MIN, 65); }, Kind::kOutOfRange, "STRING$: count -2147483648 is negative"},
      {[] { STRING$(-2, "a"); }, Kind::kOutOfRange, "STRING$: count -2 is negative"},
  };
  for (const ErrorCase& c : cases) ExpectError(c);
}

TEST(Errors, CodesThatAreNoByteAndNothingToRepeat) {
  const ErrorCase cases[] = {
      {[] { CHR$(256); }, Kind::kOutOfRange, "CHR$: code 256 is larger than 255"},
      {[] { CHR$(-1); }, Kind::kOutOfRange, "CHR$: code -1 is negative"},
      {[] { CHR$(INT32_MAX); }, Kind::kOutOfRange, "CHR$: code 2147483647 is larger than 255"},
      {[] { STRING$(3, 256); }, Kind::kOutOfRange, "STRING$: code 256 is larger than 255"},
      {[] { STRING$(3, -1); }, Kind::kOutOfRange, "STRING$: code -1 is negative"},
      {[] { STRING$(3, ""); }, Kind::kOutOfRange, "STRING$: the string to repeat is empty"},
  };
  for (const ErrorCase& c : cases) ExpectError(c);
}

// Results beyond what a string or the 32-bit result can hold, from inputs of
// mapped zeros that cost no memory (as in search_test.cpp).
TEST(Errors, ResultsTooLarge) {
  if (sizeof(size_t) < 8) GTEST_SKIP() << "the inputs take a 64-bit address space";
  const MappedZeros huge(static_cast<size_t>(uint64_t{1} << 40));
  if (!huge.ok()) GTEST_SKIP() << "cannot map 2^40 bytes of address space: " << huge.error();
  const std::string_view zeros = huge.view();
  // 2^24 matches that each grow by 2^40 - 1 bytes: a result past 2^63.
  const std::string text(size_t{1} << 24, 'a');
  const ErrorCase cases[] = {
      {[&] { INSTR(zeros, "\0"s, uint64_t{1} << 31); }, Kind::kOutOfRange,
       "INSTR: match at 2147483648, past the largest 32-bit position"},
      {[&] { INSTRREV(zeros, "\0"s); }, Kind::kOutOfRange,
       "INSTRREV: match at 1099511627775, past the largest 32-bit position"},
      {[&] { INSTRREV(zeros, "", int64_t{1} << 31); }, Kind::kOutOfRange,
       "INSTRREV: match at 2147483648, past the largest 32-bit position"},
      {[&] { LEN(zeros); }, Kind::kOutOfRange,
       "LEN: length 1099511627776, past the largest 32-bit count"},
      {[&] { LEN(zeros.substr(0, size_t{1} << 31)); }, Kind::kOutOfRange,
       "LEN: length 2147483648, past the largest 32-bit count"},
      {[&] { REPLACE$(text, "a", zeros); }, Kind::kLengthError,
       "REPLACE$: result too long for a string"},
      {[&] { REPLACE$(std::string(text), "a", zeros); }, Kind::kLengthError,
       "REPLACE$: result too long for a string"},
  };
  for (const ErrorCase& c : cases) ExpectError(c);
}

// Results one byte past the longest string, PTRDIFF_MAX bytes: ENC$'s two
// bytes around a text of PTRDIFF_MAX - 1, and the "/" that SPLITPATH$ puts
// before a path without one. Only a 32-bit address space holds an input that
// long; a 64-bit one holds none, and no test may guess at a size below it
// that std::string refuses, which differs between standard modes.
TEST(Errors, ResultsOnePastTheLongestString) {
  if (sizeof(size_t) >= 8) GTEST_SKIP() << "no input of PTRDIFF_MAX bytes fits the address space";
  const MappedZeros huge(static_cast<size_t>(PTRDIFF_MAX));
  if (!huge.ok()) {
    GTEST_SKIP() << "cannot map " << PTRDIFF_MAX << " bytes of address space: " << huge.error();
  }
  const std::string_view longest = huge.view();
  const ErrorCase cases[] = {
      {[&] { ENC$(longest.substr(1), '(', ')'); }, Kind::kLengthError,
       "ENC$: result too long for a string"},
      {[&] { SPLITPATH$(longest, SPLITPATH_DIRECTORY_AND_NAME); }, Kind::kLengthError,
       "SPLITPATH$: result too long for a string"},
  };
  for (const ErrorCase& c : cases) ExpectError(c);
}

// A replacement of 2^40 bytes (2^30 where size_t has 32 bits), mapped but
// never read: 2^24 (4) one-byte matches make the result 2^64 (2^32) bytes,
// which wraps to 0 in size_t, and the result that follows past that is still
// beyond what a string can hold, as is one past PTRDIFF_MAX bytes without a
// wrap. The moved-in text has room for a result of any wrapped size, which
// is where a missed wrap would rewrite the buffer in place and run off its
// start.
TEST(Replace, ResultTooLongForAStringThrowsBeforeWriting) {
  constexpr size_t kHuge = size_t{1} << (sizeof(size_t) >= 8 ? 40 : 30);
  const MappedZeros huge(kHuge);
  if (!huge.ok()) {
    GTEST_SKIP() << "cannot map " << kHuge << " bytes of address space: " << huge.error();
  }
  const size_t growth = kHuge - 1;
  const size_t wraps = SIZE_MAX / kHuge + 1;
  const size_t past_max = static_cast<size_t>(PTRDIFF_MAX) / growth + 1;
  for (size_t matches : {wraps, wraps + 1, past_max}) {
    const std::string text(matches, 'a');
    EXPECT_THROW(REPLACE$(text, "a", huge.view()), std::length_error) << matches;
    std::string roomy = text;
    roomy.reserve(text.size() * 2);
    EXPECT_THROW(REPLACE$(std::move(roomy), "a", huge.view()), std::length_error) << matches;
    EXPECT_EQ(text, std::string(matches, 'a'));
  }
}

}  // namespace
