// Linux's side of what a new file keeps of the old one: the extended
// attributes (the ACL among them, as system.posix_acl_access) and the flags
// that chattr sets; and the folder flags that let no entry be replaced.

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "linux.h"
#include "posix.h"

namespace multab_io {

namespace {

// The extended attributes of `fd`, names each ended by a zero byte; false
// where the file system has none to tell.
bool ListAttributes(int fd, std::vector<char>& names) {
  for (;;) {
    ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) return false;
    names.resize(static_cast<size_t>(size));
    if (size == 0) return true;
    size = flistxattr(fd, names.data(), names.size());
    if (size >= 0) {
      names.resize(static_cast<size_t>(size));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

bool Listed(const std::vector<char>& names, const char* name) {
  for (size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
    if (std::strcmp(&names[at], name) == 0) return true;
  }
  return false;
}

// The file capabilities, which a write into the file removes, as it
// removes the set-user-ID bit.
bool DroppedByWrite(const char* name) { return std::strcmp(name, "security.capability") == 0; }

// The inode flags that chattr sets and that say how the file is to be
// handled (no dump, no atime, synchronous, compression, copy on write...);
// the others tell how it is stored, or can't be set on a file in use.
constexpr int kKeptFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NOATIME_FL |
                           FS_NODUMP_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL |
                           FS_NOCOMP_FL | FS_DAX_FL;

}  // namespace

bool CopyExtendedAttributes(int from, int to) {
  std::vector<char> names, had;
  if (!ListAttributes(from, names)) return errno == ENOTSUP;
  if (!ListAttributes(to, had)) return names.empty();
  std::vector<char> value;
  for (size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
    const char* name = &names[at];
    if (DroppedByWrite(name)) continue;
    ssize_t size = 0;
    for (;;) {
      size = fgetxattr(from, name, nullptr, 0);
      if (size < 0) return false;
      value.resize(static_cast<size_t>(size) + 1);
      size = fgetxattr(from, name, value.data(), value.size());
      if (size >= 0 || errno != ERANGE) break;
    }
    if (size < 0 || fsetxattr(to, name, value.data(), static_cast<size_t>(size), 0) != 0) {
      return false;
    }
  }
  for (size_t at = 0; at < had.size(); at += std::strlen(&had[at]) + 1) {
    const char* name = &had[at];
    // A new file's security label is the system's choice, not the old file's.
    if (Listed(names, name) || std::strncmp(name, "security.", 9) == 0) continue;
    if (fremovexattr(to, name) != 0) return false;
  }
  return true;
}

bool CopyFileFlags(int from, int to) {
  int old_flags = 0, new_flags = 0;
  if (ioctl(from, FS_IOC_GETFLAGS, &old_flags) != 0) return true;  // no flags here
  if (ioctl(to, FS_IOC_GETFLAGS, &new_flags) != 0) return (old_flags & kKeptFlags) == 0;
  if ((old_flags & kKeptFlags) == (new_flags & kKeptFlags)) return true;
  int wanted = (new_flags & ~kKeptFlags) | (old_flags & kKeptFlags);
  if (ioctl(to, FS_IOC_SETFLAGS, &wanted) != 0 || ioctl(to, FS_IOC_GETFLAGS, &new_flags) != 0) {
    return false;
  }
  // Set, but not taken: the file system has no such flag.
  if ((new_flags & kKeptFlags) != (old_flags & kKeptFlags)) errno = EOPNOTSUPP;
  return (new_flags & kKeptFlags) == (old_flags & kKeptFlags);
}

bool EntriesStay(int folder) {
  constexpr int kStay = FS_APPEND_FL | FS_IMMUTABLE_FL;
  // statx tells it of the folder as it is held; the flags themselves need
  // the folder open for reading, which its permissions may not allow.
  struct statx info {};
  if (statx(folder, "", AT_EMPTY_PATH, 0, &info) == 0 &&
      (info.stx_attributes_mask & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0) {
    return (info.stx_attributes & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0;
  }
  File opened = FileOf(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int flags = 0;
  return opened.is_open() && ioctl(Descriptor(opened), FS_IOC_GETFLAGS, &flags) == 0 &&
         (flags & kStay) != 0;
}

}  // namespace multab_io
