// ENC$: a string value between two given bytes.

#include "multab.h"

std::string ENC$(std::string s, int32_t open, int32_t close) {
  std::string result;
  result.reserve(s.size() + 2);
  result += static_cast<char>(static_cast<unsigned char>(open));  // the low 8 bits
  result += s;
  result += static_cast<char>(static_cast<unsigned char>(close));
  return result;
}
