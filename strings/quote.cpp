// ENC$: a string value between two given bytes.

#include <cstring>

#include "checked_size.h"
#include "fill_resized.h"
#include "multab.h"

std::string ENC$(std::string_view s, int32_t open, int32_t close) {
  std::string result;
  const size_t size = multab_internal::CheckedSum(s.size(), 2, "ENC$");
  multab_internal::FillResized(result, size, [&](char* p) {
    p[0] = static_cast<char>(static_cast<unsigned char>(open));  // the low 8 bits
    std::memcpy(p + 1, s.data(), s.size());
    p[size - 1] = static_cast<char>(static_cast<unsigned char>(close));
    return size;
  });
  return result;
}
