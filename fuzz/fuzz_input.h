// Splits a fuzzer's bytes into the arguments of one call.

#ifndef MULTAB_FUZZ_FUZZ_INPUT_H
#define MULTAB_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>

// Takes a piece of at most `limit` bytes, its length from the first byte.
inline std::string TakeString(const uint8_t*& data, size_t& size, size_t limit) {
  if (size == 0) return {};
  size_t n = data[0] % (limit + 1);
  ++data;
  --size;
  if (n > size) n = size;
  std::string piece(reinterpret_cast<const char*>(data), n);
  data += n;
  size -= n;
  return piece;
}

inline std::string TakeRest(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The rest, repeated as many times as its first byte says, up to about
// `limit` bytes in all: so that short inputs reach the sizes past every
// block, vector width and match cache of the kernels.
inline std::string TakeRepeated(const uint8_t* data, size_t size, size_t limit) {
  if (size == 0) return {};
  const std::string rest = TakeRest(data + 1, size - 1);
  const size_t most = rest.empty() ? 1 : 1 + limit / rest.size();
  std::string repeated;
  for (size_t i = 1 + data[0] % most; i > 0; --i) repeated += rest;
  return repeated;
}

#endif  // MULTAB_FUZZ_FUZZ_INPUT_H
