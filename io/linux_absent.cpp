// Stand-ins for linux.h on other POSIX systems: names resolved by the
// system's own open, no unnamed files (a hidden name is made instead), no
// path told for an open file (a file found under another name than its own
// is written in place), and nothing kept beyond owner, group and mode.

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "linux.h"
#include "posix.h"

namespace multab_io {

int OpenPath(int folder, const char* name) {
#if defined(O_PATH)
  return openat(folder, name, O_PATH | O_CLOEXEC);
#else
  // An open for reading, which doesn't wait for a FIFO's writer; a file
  // that can't be read is then written in place.
  return openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
#endif
}

int ReadEntryLink(int folder, const std::string& last, struct stat& link, std::string& target) {
  if (fstatat(folder, last.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  std::vector<char> buffer(static_cast<size_t>(PATH_MAX) + 1);
  ssize_t n =
      S_ISLNK(link.st_mode) ? readlinkat(folder, last.c_str(), buffer.data(), buffer.size()) : -1;
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) {
    errno = EINVAL;
    return -1;
  }
  target.assign(buffer.data(), static_cast<size_t>(n));
  return 0;
}

int ProtectionSetting(const char*, int) { return 0; }

bool PathOfOpenFile(int, std::string&) { return false; }

File MakeUnnamed(int, mode_t) {
  errno = EOPNOTSUPP;
  return File();
}

File KeepForLinking(int) { return File(); }

int LinkUnnamed(int, int, const char*) {
  errno = EOPNOTSUPP;
  return -1;
}

int ReserveRoom(int, size_t) {
  errno = EOPNOTSUPP;
  return -1;
}

void StartWritingOut(int) {}

bool CopyExtendedAttributes(int, int) { return true; }

bool CopyFileFlags(int, int) { return true; }

bool EntriesStay(int) { return false; }

}  // namespace multab_io
