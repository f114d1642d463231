// LTRIM$, RTRIM$ and TRIM$: white space off the ends of a string value.

#include "byte_class.h"
#include "multab.h"

using multab_internal::IsSpace;

std::string LTRIM$(std::string s) {
  size_t i = 0;
  while (i < s.size() && IsSpace(static_cast<unsigned char>(s[i]))) ++i;
  s.erase(0, i);
  return s;
}

std::string RTRIM$(std::string s) {
  size_t n = s.size();
  while (n > 0 && IsSpace(static_cast<unsigned char>(s[n - 1]))) --n;
  s.resize(n);
  return s;
}

std::string TRIM$(std::string s) { return LTRIM$(RTRIM$(std::move(s))); }
