// INSTR against std::string::find, with its rules for 0 and -1.

#include <cstdlib>

#include "fuzz_input.h"
#include "multab.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint64_t start = data[0];
  ++data;
  --size;
  std::string t = TakeString(data, size, 80);
  std::string s = TakeRest(data, size);

  int32_t expected;
  if (s.empty() || t.empty() || start > s.size()) {
    expected = 0;
  } else {
    size_t p = s.find(t, start);
    expected = p == std::string::npos ? -1 : static_cast<int32_t>(p);
  }
  if (INSTR(s, t, start) != expected) std::abort();
  return 0;
}
