// INSTRREV against std::string::rfind from every kind of start: negative,
// inside the text and past its end; each kernel's last-byte search in turn,
// on a text in a buffer of exactly its size, where a read before its start
// or past its end faults under the sanitizer.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "kernels.h"
#include "multab.h"
#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Two bytes of start, from -128 to a little past the longest text.
  const int64_t start = static_cast<int64_t>(data[0] << 8 | data[1]) % 4400 - 128;
  data += 2;
  size -= 2;
  const std::string t = TakeString(data, size, 80);
  const std::string s = TakeRest(data, size);
  const std::vector<char> exact = Placed(s, 0);
  const std::string_view placed(exact.data(), s.size());

  const int64_t expected = multab_reference::InstrRev(s, t, start);
  const int64_t expected_all = multab_reference::InstrRev(s, t, INT64_MAX);
  multab_strings::WithEachKernel([&](const multab_strings::Kernels&) {
    if (INSTRREV(placed, t, start) != expected) std::abort();
    if (INSTRREV(placed, t) != expected_all) std::abort();
  });
  return 0;
}
