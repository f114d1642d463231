// Zero bytes mapped read-only and never written, so that a view of a
// terabyte costs address space and no memory: inputs near the limits of a
// size for the functions that must refuse them.

#ifndef MULTAB_TESTS_SUPPORT_MAPPED_ZEROS_H
#define MULTAB_TESTS_SUPPORT_MAPPED_ZEROS_H

#include <sys/mman.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

class MappedZeros {
 public:
  explicit MappedZeros(size_t size) : size_(size) {
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
      error_ = std::strerror(errno);
    } else {
      data_ = static_cast<const char*>(p);
    }
  }
  ~MappedZeros() {
    if (data_ != nullptr) munmap(const_cast<char*>(data_), size_);
  }
  MappedZeros(const MappedZeros&) = delete;
  MappedZeros& operator=(const MappedZeros&) = delete;

  bool ok() const { return data_ != nullptr; }
  const std::string& error() const { return error_; }
  std::string_view view() const { return {data_, size_}; }

 private:
  const char* data_ = nullptr;
  size_t size_;
  std::string error_;
};

#endif  // MULTAB_TESTS_SUPPORT_MAPPED_ZEROS_H
