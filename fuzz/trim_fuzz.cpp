// LTRIM$, RTRIM$ and TRIM$ against the definition: white space by isspace in
// the "C" locale, off one end or both.

#include <cctype>
#include <cstdlib>

#include "fuzz_input.h"
#include "multab.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string s = TakeRest(data, size);
  auto space = [&](size_t i) { return std::isspace(static_cast<unsigned char>(s[i])) != 0; };
  size_t begin = 0, end = s.size();
  while (begin < s.size() && space(begin)) ++begin;
  while (end > 0 && space(end - 1)) --end;
  std::string left = s.substr(begin);
  std::string right = s.substr(0, end);
  std::string both = begin < end ? s.substr(begin, end - begin) : std::string();
  if (LTRIM$(s) != left || RTRIM$(s) != right || TRIM$(s) != both) std::abort();
  // The moved-in overloads, which work in their argument's buffer.
  if (LTRIM$(std::string(s)) != left || RTRIM$(std::string(s)) != right ||
      TRIM$(std::string(s)) != both) {
    std::abort();
  }
  return 0;
}
