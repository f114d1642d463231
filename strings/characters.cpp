// Characters: CHR$, ASC, SPACE$, STRING$, and LEN's error.

#include <stdexcept>
#include <string>

#include "multab.h"

namespace {

// A code in 0 to 255 as its byte; std::out_of_range for any other:
// "CHR$: code 256 is larger than 255".
char Byte(const char* function, int32_t code) {
  if (code < 0 || code > 255) {
    throw std::out_of_range(std::string(function) + ": code " + std::to_string(code) +
                            (code < 0 ? " is negative" : " is larger than 255"));
  }
  return static_cast<char>(static_cast<unsigned char>(code));
}

std::string Repeated(const char* function, int32_t count, char byte) {
  if (count < 0) multab_detail::ThrowOutOfRange(function, "count", count, "", 0);
  return std::string(static_cast<size_t>(count), byte);
}

}  // namespace

void multab_detail::ThrowLengthPastInt32(size_t size) {
  throw std::out_of_range("LEN: length " + std::to_string(size) +
                          ", past the largest 32-bit count");
}

std::string CHR$(int32_t code) { return std::string(1, Byte("CHR$", code)); }

int32_t ASC(std::string_view s) { return ASC(s, 0); }

int32_t ASC(std::string_view s, int32_t position) {
  if (position < 0 || static_cast<size_t>(position) >= s.size()) {
    multab_detail::ThrowOutOfRange("ASC", "position", position, "is past the last of", s.size());
  }
  return static_cast<unsigned char>(s[static_cast<size_t>(position)]);
}

std::string SPACE$(int32_t count) { return Repeated("SPACE$", count, ' '); }

std::string STRING$(int32_t count, int32_t code) {
  return Repeated("STRING$", count, Byte("STRING$", code));
}

std::string STRING$(int32_t count, std::string_view s) {
  if (s.empty()) throw std::out_of_range("STRING$: the string to repeat is empty");
  return Repeated("STRING$", count, s[0]);
}
