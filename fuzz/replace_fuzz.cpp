// REPLACE$ against the one-replacement-at-a-time loop it is defined by.

#include <cstdlib>

#include "fuzz_input.h"
#include "multab.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string search = TakeString(data, size, 8);
  std::string replacement = TakeString(data, size, 12);
  std::string text = TakeRest(data, size);

  std::string expected = text;
  if (!search.empty()) {
    for (size_t p = expected.find(search); p != std::string::npos;
         p = expected.find(search, p + replacement.size())) {
      expected.replace(p, search.size(), replacement);
    }
  }
  if (REPLACE$(text, search, replacement) != expected) std::abort();
  // The same with spare capacity, which takes the in-place path.
  std::string roomy = text;
  roomy.reserve(text.size() * 13 + 16);
  if (REPLACE$(std::move(roomy), search, replacement) != expected) std::abort();
  return 0;
}
