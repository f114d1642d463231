// What LEFT$, MID$ and RIGHT$ keep out of line, and REVERSE$.

#include <stdexcept>
#include <string>

#include "fill_resized.h"
#include "kernels.h"
#include "multab.h"

// std::out_of_range for a start or count that the string has no room for,
// in the caller's terms: "MID$: start 7 is past the end of the string's 6 bytes".
void multab_detail::ThrowOutOfRange(const char* function, const char* what, int32_t value,
                                    const char* fault, size_t size) {
  std::string message = std::string(function) + ": " + what + " " + std::to_string(value);
  if (value < 0) {
    message += " is negative";
  } else {
    message += std::string(" ") + fault + " the string's " + std::to_string(size) +
               (size == 1 ? " byte" : " bytes");
  }
  throw std::out_of_range(message);
}

std::string REVERSE$(const std::string& s) {
  std::string reversed;
  multab_internal::FillResized(reversed, s.size(), [&](char* p) {
    multab_strings::active_kernels->reverse_copy(p, s.data(), s.size());
    return s.size();
  });
  return reversed;
}

std::string REVERSE$(std::string&& s) {
  multab_strings::active_kernels->reverse_in_place(s.data(), s.size());
  return std::move(s);
}
