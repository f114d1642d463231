// Zero bytes mapped read-only and never written, so that a view of a
// terabyte costs address space and no memory: inputs near the limits of a
// size for the functions that must refuse them.

#ifndef MULTAB_TESTS_SUPPORT_MAPPED_ZEROS_H
#define MULTAB_TESTS_SUPPORT_MAPPED_ZEROS_H

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

class MappedZeros {
 public:
  explicit MappedZeros(size_t size) : size_(size) {
#if defined(_WIN32)
    // Committed pages are zero until written and take memory only once
    // touched; Windows charges them to the commit limit, where a terabyte
    // may not fit, and the tests that need one skip.
    void* p = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY);
    if (p == nullptr) {
      error_ = "VirtualAlloc failed with error " + std::to_string(GetLastError());
    } else {
      data_ = static_cast<const char*>(p);
    }
#else
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
      error_ = std::strerror(errno);
    } else {
      data_ = static_cast<const char*>(p);
    }
#endif
  }
  ~MappedZeros() {
    if (data_ == nullptr) return;
#if defined(_WIN32)
    VirtualFree(const_cast<char*>(data_), 0, MEM_RELEASE);
#else
    munmap(const_cast<char*>(data_), size_);
#endif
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
