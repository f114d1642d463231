// LEFT$, MID$, RIGHT$ and REVERSE$.

#include <algorithm>

#include "multab.h"

namespace {

// Counts and starts are 32-bit and signed; a negative one is widened with
// its sign and read as unsigned, so it is larger than any length.
size_t Widen(int32_t value) { return static_cast<size_t>(static_cast<int64_t>(value)); }

}  // namespace

std::string LEFT$(std::string s, int32_t count) {
  if (Widen(count) < s.size()) s.resize(Widen(count));
  return s;
}

std::string MID$(std::string s, int32_t start, int32_t count) {
  return s.substr(Widen(start), Widen(count));  // throws std::out_of_range past the end
}

std::string RIGHT$(std::string s, int32_t count) {
  return s.substr(s.size() - Widen(count));  // wraps past the end, and throws
}

std::string REVERSE$(std::string s) {
  std::reverse(s.begin(), s.end());
  return s;
}
