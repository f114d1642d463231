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
  size_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum) || sum > MaxStringSize()) {
    throw std::length_error(std::string(function) + ": result too long for a string");
  }
  return sum;
}

// The size of a text of `length` bytes once each of `matches` pieces has
// grown by `growth` bytes, checked like CheckedSum.
inline size_t CheckedGrownSize(size_t length, size_t matches, size_t growth, const char* function) {
  size_t extra = 0;
  if (__builtin_mul_overflow(matches, growth, &extra)) {
    throw std::length_error(std::string(function) + ": result too long for a string");
  }
  return CheckedSum(length, extra, function);
}

}  // namespace multab_internal

#endif  // MULTAB_INTERNAL_CHECKED_SIZE_H
