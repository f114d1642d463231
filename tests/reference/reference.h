// The plain algorithms of the string functions, one obvious loop each on the
// C library's "C" locale classes: what the tests and fuzz targets check the
// library against and what the benchmarks measure it beside. Not a part of
// the library.

#ifndef MULTAB_TESTS_REFERENCE_REFERENCE_H
#define MULTAB_TESTS_REFERENCE_REFERENCE_H

#include <cstdint>
#include <string>
#include <vector>

namespace multab_reference {

// One std::string::replace per match, each search starting after the
// replacement before it; an empty search replaces nothing.
std::string Replace(std::string text, const std::string& search, const std::string& replacement);

// std::string::find from `start`, with INSTR's results for what it does not
// search: 0 for an empty string or needle or a start past the end, and -1
// for no match.
int64_t Instr(const std::string& s, const std::string& t, uint64_t start);

// std::string::rfind from `start`, -1 for no match and for a negative
// start.
int64_t InstrRev(const std::string& s, const std::string& t, int64_t start);

// The text cut at every line feed, byte by byte, each piece without one
// carriage return at its end; a piece after the last line feed only where
// it has a byte.
std::vector<std::string> Lines(const std::string& text);

// printf's "% lld" (a space before a number that has no "-") and " %llu".
std::string Str(int64_t n);
std::string StrUnsigned(uint64_t n);

// The fewest significant digits that read back (strtod, strtof) as `x`:
// at each count in turn, printf's nearest "%.*e", else the nearer of the
// two decimals of as many digits beside it that reads back. Laid out as
// fixed text or with an exponent ("1e+16", "2.5e-07"), whichever is
// shorter, the fixed one where both are as long, and a whole number in its
// exact digits ("%.0f"); a space or "-" before it. " 0" for either zero,
// " inf", "-inf", " nan".
std::string StrDouble(double x);
std::string StrFloat(float x);

// printf's "%llX" and "%llo" of the bits of `n` in its own width.
std::string Hex(uint64_t bits);
std::string Oct(uint64_t bits);

// toupper and tolower on every byte.
std::string Upper(std::string s);
std::string Lower(std::string s);

// Every byte lowered, then the first letter after the start, after white
// space or after punctuation raised: digits neither start nor end a word.
std::string Mixed(std::string s);

// The string without the white space (isspace) at its start, at its end, or
// at both.
std::string LeftTrim(const std::string& s);
std::string RightTrim(const std::string& s);
std::string Trim(const std::string& s);

// SPLITPATH$'s pieces by std::string::rfind of the last "/" and the last
// ".": 4 the directory, 8 the name, 12 the two joined by "/", 16 the
// extension, any other mode "".
std::string SplitPath(const std::string& path, int32_t mode);

// The decimal number after the white space (isspace) at the start and a
// "+" or "-", 0 where there is none; outside int32_t's range, the nearer
// end of it.
int32_t Val(const std::string& s);

}  // namespace multab_reference

#endif  // MULTAB_TESTS_REFERENCE_REFERENCE_H
