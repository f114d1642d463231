// The platform layer's plain file calls on POSIX systems: closing, opening
// for reading, sizes, whole reads and writes, and the advice for large
// buffers.

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "file.h"
#include "posix.h"

namespace multab_io {

bool CloseFile(Handle handle) { return close(Descriptor(handle)) == 0; }

File OpenForReading(const char* name) { return FileOf(OpenRetrying(AT_FDCWD, name, O_RDONLY)); }

bool RegularFileSize(Handle file, uint64_t& size) {
  struct stat info;
  if (fstat(Descriptor(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    return false;
  }
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

int64_t ReadFully(Handle file, char* to, size_t count) {
  size_t got = 0;
  while (got < count) {
    ssize_t n = read(Descriptor(file), to + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(got);
}

bool WriteAll(int fd, const char* text, size_t size) {
  for (size_t done = 0; done < size;) {
    ssize_t n = write(fd, text + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteAllAt(int fd, const char* text, size_t size, off_t at) {
  for (size_t done = 0; done < size;) {
    ssize_t n = pwrite(fd, text + done, size - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Asks for 2 MiB pages for the aligned inside of a large buffer, so that the
// kernel maps fresh memory with a few hundred page faults instead of one for
// every 4 KiB, which costs more than the read itself. Where the advice is not
// taken nothing changes.
void AdviseLargeBuffer(char* p, size_t size) {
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

}  // namespace multab_io
