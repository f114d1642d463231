// What the POSIX files of the platform layer share: descriptors held in a
// File, the way a folder is opened to name files in it, and paths split
// into a folder and an entry.

#ifndef MULTAB_IO_POSIX_H
#define MULTAB_IO_POSIX_H

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "file.h"

namespace multab_io {

// The descriptor that a File holds.
inline int Descriptor(Handle handle) { return static_cast<int>(handle); }
inline int Descriptor(const File& file) { return Descriptor(file.get()); }

// A File of what open() returned: not open where that was -1.
inline File FileOf(int fd) { return File(fd < 0 ? kNoHandle : fd); }

// A folder opened only to name files in it; where there is no O_PATH, one
// opened for reading.
#if defined(O_PATH)
constexpr int kFolder = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// As many links as the kernel follows in one name (Linux's MAXSYMLINKS):
// a walk of the links of its own gives up where the kernel would.
constexpr int kMaxLinks = 40;

// open(), again where a signal handler interrupted it (opening a FIFO waits
// for the other end).
inline int OpenRetrying(int folder, const char* name, int flags) {
  int fd = -1;
  do fd = openat(folder, name, flags | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A path's folder (".", "/" or the part before the last slash) and its
// last part.
struct Parts {
  std::string folder, last;
};
inline Parts Split(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(1, '.'), path};
  return {slash == 0 ? std::string(1, '/') : path.substr(0, slash), path.substr(slash + 1)};
}

// Writes all of the text; false on any error (errno tells which).
bool WriteAll(int fd, const char* text, size_t size);
// The same at the file's offset `at`, wherever its position is.
bool WriteAllAt(int fd, const char* text, size_t size, off_t at);

// Whether `last` can name a file in a folder.
inline bool IsEntry(const std::string& last) {
  return !last.empty() && last != "." && last != "..";
}

// When a save writes in place (in_place_posix.cpp): whether a replace can
// keep what the file is, as far as that is known before one is tried.
bool Replaceable(const struct stat& file);

// What a refused step of a replace (a new file that the folder does not
// take, a rename that it refuses) leaves to do, after `error`.
Result InPlaceUnless(int error);

// Whether the target's name leads to its entry now, as it did when the save
// began (resolve_posix.cpp): checked before the new file takes the place.
bool StillLeadsThere(const Target& target);

}  // namespace multab_io

#endif  // MULTAB_IO_POSIX_H
