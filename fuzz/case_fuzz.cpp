// LCASE$, UCASE$ and MCASE$ against byte-by-byte versions built on the "C"
// locale's classes, which the process never leaves.

#include <cctype>
#include <cstdlib>

#include "fuzz_input.h"
#include "multab.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string s = TakeRest(data, size);
  std::string lower = s, upper = s, mixed = s;
  bool in_word = false;
  for (size_t i = 0; i < s.size(); ++i) {
    int c = static_cast<unsigned char>(s[i]);
    lower[i] = static_cast<char>(std::tolower(c));
    upper[i] = static_cast<char>(std::toupper(c));
    int m = std::tolower(c);
    if (std::ispunct(m) || std::isspace(m)) in_word = false;
    if (!in_word && std::isalpha(m)) {
      m = std::toupper(m);
      in_word = true;
    }
    mixed[i] = static_cast<char>(m);
  }
  if (LCASE$(s) != lower || UCASE$(s) != upper || MCASE$(s) != mixed) std::abort();
  // The moved-in overloads, which work in their argument's buffer.
  if (LCASE$(std::string(s)) != lower || UCASE$(std::string(s)) != upper ||
      MCASE$(std::string(s)) != mixed) {
    std::abort();
  }
  return 0;
}
