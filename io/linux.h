// What Linux adds to POSIX that a save uses: opens that tell /proc's links
// to open files, the kernel's rules for links and sticky folders, unnamed
// files, the path of an open file, how data reaches the disk, extended
// attributes (the ACL among them) and the flags that chattr sets.
// links_linux.cpp, disk_linux.cpp and attributes_linux.cpp hold them; on
// another POSIX system linux_absent.cpp stands in for each with what that
// system has, so that it builds without them.

#ifndef MULTAB_IO_LINUX_H
#define MULTAB_IO_LINUX_H

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "file.h"

namespace multab_io {

// --- links_linux.cpp -------------------------------------------------------

// Opens what `name` leads to without opening the file itself (no FIFO
// waits, no device notices), as open() resolves it: its links followed
// under the kernel's rules. Where the way leads through one of /proc's
// links to open files (as /dev/stdout does), which name no entry of a
// folder: -1 with ELOOP, as for a loop of links.
int OpenPath(int folder, const char* name);

// The link `last` in `folder`, opened as itself: what lstat tells of it and
// its target. -1 with errno where it can't be read (ENOENT: no such entry;
// EINVAL: no link).
int ReadEntryLink(int folder, const std::string& last, struct stat& link, std::string& target);

// The kernel setting /proc/sys/fs/`name` (protected_symlinks,
// protected_regular, protected_fifos), or `unknown` where it can't be read;
// 0 where the system has no such rule.
int ProtectionSetting(const char* name, int unknown);

// The path of the open file `fd`, as the kernel tells it; empty where it is
// no path (the file was removed or replaced since it was opened). False
// where the system can't tell.
bool PathOfOpenFile(int fd, std::string& path);

// A new file in `folder` without a name, open for writing; not open (with
// errno) where the system or the file system makes none.
File MakeUnnamed(int folder, mode_t mode);

// A handle of the unnamed file `fd` that names it without writing it, so
// that the handle that writes can be closed (and report a deferred error)
// before the file gets a name.
File KeepForLinking(int fd);

// Links the unnamed file held as `kept` into `folder` as `last`; -1 with
// EEXIST where that name is taken.
int LinkUnnamed(int kept, int folder, const char* last);

// --- disk_linux.cpp --------------------------------------------------------

// Takes room on the disk for the first `size` bytes of the regular file
// `fd` without changing its length or its bytes (fallocate); -1 with errno
// where it can't, EOPNOTSUPP where the file system reserves no room.
int ReserveRoom(int fd, size_t size);

// Starts writing the file's data out to the disk, without waiting for it.
// A rename over another file makes some file systems (ext4) write out the
// new one's data first: started before, that rename is quick.
void StartWritingOut(int fd);

// --- attributes_linux.cpp --------------------------------------------------

// Gives `to` the extended attributes of `from` (the ACL among them) and
// takes from it those that `from` lacks; false (with errno) where one
// can't be set.
bool CopyExtendedAttributes(int from, int to);

// Gives `to` the flags of `from` that chattr sets and that say how a file is
// to be handled; false (with errno) where they can't be set.
bool CopyFileFlags(int from, int to);

// Whether the folder's entries stay as they are (chattr +a or +i): nothing
// in it can be removed or renamed, so a hidden name made there would stay.
bool EntriesStay(int folder);

}  // namespace multab_io

#endif  // MULTAB_IO_LINUX_H
