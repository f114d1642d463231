// Result sizes, checked against what a string can hold before anything is
// allocated or written.

#ifndef MULTAB_INTERNAL_CHECKED_SIZE_H
#define MULTAB_INTERNAL_CHECKED_SIZE_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace multab_internal {

// The largest size a result may have: the distance between its ends must
// fit in a ptrdiff_t. std::string may refuse a smaller one, also with
// std::length_error: its max_size() is not the same in the C++23 mode that
// the library is compiled in and the C++17 mode of the tests (Debian 12's
// libstdc++ gives 2^63 - 1 and 2^62 - 1 on x86_64, 2^31 - 1 and 2^30 - 1 on
// i686), so no test may predict the library's max_size(). A test of a
// result too long for a string asks for more than this size.
constexpr size_t MaxStringSize() { return static_cast<size_t>(PTRDIFF_MAX); }

// a + b, or std::length_error, as std::string throws, when a string cannot
// hold that many bytes (the sum wrapping around included).
inline size_t CheckedSum(size_t a, size_t b, const char* function) {
  if (a > MaxStringSize() || b > MaxStringSize() - a) {
    throw std::length_error(std::string(function) + ": result too long for a string");
  }
  return a + b;
}

// The size of a text of `length` bytes once each of `matches` pieces has
// grown by `growth` bytes, checked like CheckedSum.
inline size_t CheckedGrownSize(size_t length, size_t matches, size_t growth, const char* function) {
  // Factors below 2^(half the bits) can't overflow, so the division is left
  // to the sizes that no real text has.
  constexpr size_t kHalf = size_t{1} << (sizeof(size_t) * 4);
  if ((matches >= kHalf || growth >= kHalf) && growth != 0 && matches > SIZE_MAX / growth) {
    throw std::length_error(std::string(function) + ": result too long for a string");
  }
  return CheckedSum(length, matches * growth, function);
}

}  // namespace multab_internal

#endif  // MULTAB_INTERNAL_CHECKED_SIZE_H
