// ENC$: a string value between two given bytes.

#include "checked_size.h"
#include "multab.h"

std::string ENC$(std::string s, int32_t open, int32_t close) {
  std::string result;
  result.reserve(multab_internal::CheckedSum(s.size(), 2, "ENC$"));
  result += static_cast<char>(static_cast<unsigned char>(open));  // the low 8 bits
  result += s;
  result += static_cast<char>(static_cast<unsigned char>(close));
  return result;
}
