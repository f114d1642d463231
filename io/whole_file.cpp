// LOADFILE$ and SAVEFILE: a whole file read into, or written from, a string
// value, byte for byte.

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

#include "multab.h"
#include "strings/checked_size.h"
#include "strings/fill_resized.h"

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

// Reads up to `count` bytes; fewer only at the end of the file. -1 on error.
ssize_t ReadFully(int fd, char* p, size_t count) {
  size_t got = 0;
  while (got < count) {
    ssize_t n = read(fd, p + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Asks for 2 MiB pages for the aligned inside of a large buffer that is
// about to be filled, so that the kernel maps fresh memory with a few
// hundred page faults instead of one for every 4 KiB, which costs more than
// the read itself. Only advice: where it is not taken nothing changes.
void AdviseHugePages(char* p, size_t size) {
#if defined(MADV_HUGEPAGE)
  constexpr size_t kHuge = size_t{2} << 20;
  if (size < 4 * kHuge) return;
  auto misalign = [](const char* at) { return reinterpret_cast<uintptr_t>(at) % kHuge; };
  char* begin = p + (kHuge - misalign(p)) % kHuge;
  char* end = p + size - misalign(p + size);
  if (end > begin) madvise(begin, static_cast<size_t>(end - begin), MADV_HUGEPAGE);
#else
  (void)p;
  (void)size;
#endif
}

// The whole file, or false on a read error.
bool ReadAll(int fd, std::string& content) {
  struct stat info;
  size_t expected = 0;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    // Checked before it is narrowed, where size_t is smaller than off_t.
    if (static_cast<uintmax_t>(info.st_size) > multab_internal::MaxStringSize()) {
      throw std::length_error("LOADFILE$: file too large for a string");
    }
    expected = static_cast<size_t>(info.st_size);
  }
  // A regular file comes in one read of its known size, with one byte more
  // reserved for the line feed that may be added; anything else, and a file
  // that has grown since fstat, in blocks until its end.
  content.reserve(multab_internal::CheckedSum(expected, 1, "LOADFILE$"));
  AdviseHugePages(content.data(), content.capacity());
  bool failed = false;
  auto read_into = [&](char* p, size_t count) {
    ssize_t n = ReadFully(fd, p, count);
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

// Closes the file however reading it ends, a failed allocation included.
struct ClosedAtExit {
  int fd;
  ~ClosedAtExit() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::string LOADFILE$(std::string name) {
  std::string content;
  bool ok = false;
  {
    ClosedAtExit file{open(name.c_str(), O_RDONLY | O_CLOEXEC)};
    ok = file.fd >= 0 && ReadAll(file.fd, content);
  }
  if (!ok) {
    PRINT("Error opening file");
    return "ERROR";
  }
  // Every line ends with LF, the last one too.
  if (!content.empty() && content.back() != LF[0]) content += LF;
  return content;
}

bool SAVEFILE(std::string text, std::string name) {
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // close reports errors that the file system defers until then.
  if (close(fd) != 0) ok = false;
  return ok;
}
