// LTRIM$, RTRIM$ and TRIM$ against the plain loops: white space by isspace
// in the "C" locale, off one end or both.

#include <cstdlib>

#include "fuzz_input.h"
#include "multab.h"
#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string s = TakeRest(data, size);
  const std::string left = multab_reference::LeftTrim(s), right = multab_reference::RightTrim(s),
                    both = multab_reference::Trim(s);
  if (LTRIM$(s) != left || RTRIM$(s) != right || TRIM$(s) != both) std::abort();
  // The moved-in overloads, which work in their argument's buffer.
  if (LTRIM$(std::string(s)) != left || RTRIM$(std::string(s)) != right ||
      TRIM$(std::string(s)) != both) {
    std::abort();
  }
  return 0;
}
