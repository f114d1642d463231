// VAL against the plain loop: white space by isspace in the "C" locale, a
// sign, the digits, saturated at int32_t's ends.

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "fuzz_input.h"
#include "multab.h"
#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string s = TakeRest(data, size);
  // In a buffer of exactly its size, where a read past the end faults under
  // the sanitizer.
  const auto exact = std::make_unique<char[]>(s.size());
  std::copy(s.begin(), s.end(), exact.get());
  if (VAL(std::string_view(exact.get(), s.size())) != multab_reference::Val(s)) std::abort();
  return 0;
}
