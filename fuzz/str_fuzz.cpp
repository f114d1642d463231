// STR$ of a double and of a float from any bits: the text reads back as the
// same value and is the one that the fewest digits printf finds give.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "multab.h"
#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(double)) return 0;
  double x;
  std::memcpy(&x, data, sizeof x);
  float f;
  std::memcpy(&f, data, sizeof f);
  const std::string text = STR$(x), float_text = STR$(f);
  if (text != multab_reference::StrDouble(x)) std::abort();
  if (float_text != multab_reference::StrFloat(f)) std::abort();
  if (std::isfinite(x) && std::strtod(text.c_str(), nullptr) != x) std::abort();
  if (std::isfinite(f) && std::strtof(float_text.c_str(), nullptr) != f) std::abort();
  return 0;
}
