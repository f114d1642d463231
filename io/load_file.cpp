// LOADFILE$: a whole file read into a string value, byte for byte, each line
// ended with a line feed.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "checked_size.h"
#include "file.h"
#include "fill_resized.h"
#include "multab.h"

const char LF[2] = "\n";

namespace {

constexpr size_t kBlock = size_t{128} * 1024;

// Grows `s` by up to `count` bytes and lets `fill` write them, without
// zeroing them first.
template <typename Fill>
void AppendUninitialized(std::string& s, size_t count, Fill fill) {
  size_t old = s.size();
  multab_internal::FillResized(s, multab_internal::CheckedSum(old, count, "LOADFILE$"),
                               [&](char* p) { return old + fill(p + old); });
}

// The whole file, or false on a read error.
bool ReadAll(multab_io::Handle file, std::string& content) {
  uint64_t size = 0;
  size_t expected = 0;
  if (multab_io::RegularFileSize(file, size) && size > 0) {
    // Checked before it is narrowed, where size_t is smaller than the size.
    if (size > multab_internal::MaxStringSize()) {
      throw std::length_error("LOADFILE$: the file's " + std::to_string(size) +
                              " bytes are more than a string can hold");
    }
    expected = static_cast<size_t>(size);
  }
  // A regular file comes in one read of its known size, with one byte more
  // reserved for the line feed that may be added; anything else, and a file
  // that has grown since its size was taken, in blocks until its end.
  content.reserve(multab_internal::CheckedSum(expected, 1, "LOADFILE$"));
  multab_io::AdviseLargeBuffer(content.data(), content.capacity());
  bool failed = false;
  auto read_into = [&](char* p, size_t count) {
    int64_t n = multab_io::ReadFully(file, p, count);
    failed = n < 0;
    return n < 0 ? size_t{0} : static_cast<size_t>(n);
  };
  if (expected > 0) {
    size_t got = 0;
    AppendUninitialized(content, expected, [&](char* p) { return got = read_into(p, expected); });
    if (failed) return false;
    if (got < expected) return true;
    // Usually the end: a small read tells, without growing the string.
    char probe[512];
    size_t more = read_into(probe, sizeof probe);
    if (failed) return false;
    if (more == 0) return true;
    content.append(probe, more);
  }
  for (;;) {
    size_t got = 0;
    AppendUninitialized(content, kBlock, [&](char* p) { return got = read_into(p, kBlock); });
    if (failed) return false;
    if (got < kBlock) return true;
  }
}

}  // namespace

std::string LOADFILE$(std::string_view name) {
  std::string content;
  bool ok = false;
  {
    // Closed however reading ends, a failed allocation included.
    multab_io::File file = multab_io::OpenForReading(multab_io::ZeroTerminated(name).c_str());
    ok = file.is_open() && ReadAll(file.get(), content);
  }
  if (!ok) {
    PRINT("Error opening file");
    return "ERROR";
  }
  // Every line ends with LF, the last one too.
  if (!content.empty() && content.back() != LF[0]) content += LF;
  return content;
}
