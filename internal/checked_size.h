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
// fit in a ptrdiff_t. (std::string's own max_size differs between standard
// modes of the same library; it may refuse a size below this one, also with
// std::length_error.)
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
