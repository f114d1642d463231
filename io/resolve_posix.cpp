// Resolving a name for a save on POSIX systems, once: the folder that holds
// its entry (held open, so that no later step looks the name up again), the
// entry's name, and the file open for writing. The kernel resolves the name,
// so its rules for links and permissions hold as for a plain write; the
// rules that it applies only to an open that may create a file are applied
// here, since this open never creates one.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "file.h"
#include "linux.h"
#include "posix.h"

namespace multab_io {

namespace {

// fs.protected_regular and fs.protected_fifos, which the kernel applies to
// an open that may create a file: in a sticky folder that others may write
// into (at 2, also one that the group may write into), a file of neither
// the folder's owner nor the opener is not opened.
bool StickyFolderRefuses(const struct stat& folder, const struct stat& file) {
  if ((folder.st_mode & S_ISVTX) == 0 || file.st_uid == folder.st_uid || file.st_uid == geteuid()) {
    return false;
  }
  const int level = S_ISREG(file.st_mode)    ? ProtectionSetting("protected_regular", 1)
                    : S_ISFIFO(file.st_mode) ? ProtectionSetting("protected_fifos", 1)
                                             : 0;
  return level > 0 &&
         ((folder.st_mode & S_IWOTH) != 0 || (level >= 2 && (folder.st_mode & S_IWGRP) != 0));
}

// Follows the links from the entry `last` of `folder` to the entry that
// does not exist yet, which a plain open() with O_CREAT would create. The
// kernel's own walk found no file there; this one finds where, under the
// same rule for protected links (fs.protected_symlinks), without naming a
// path again: each link is opened and read as itself.
Result FollowToNewEntry(File& folder, std::string& last) {
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    if (!IsEntry(last)) return Result::kFailed;
    struct stat link, holder;
    std::string target;
    if (ReadEntryLink(Descriptor(folder), last, link, target) != 0) {
      if (errno == ENOENT) return Result::kDone;
      return errno == EINVAL ? Result::kAgain : Result::kFailed;  // a file appeared meanwhile
    }
    if (fstat(Descriptor(folder), &holder) != 0) return Result::kFailed;
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    if ((holder.st_mode & kShared) == kShared && link.st_uid != geteuid() &&
        link.st_uid != holder.st_uid && ProtectionSetting("protected_symlinks", 1) != 0) {
      return Result::kFailed;
    }
    Parts next = Split(target);
    last = std::move(next.last);
    folder = FileOf(openat(Descriptor(folder), next.folder.c_str(), kFolder));
    if (!folder.is_open()) return Result::kFailed;
  }
  return Result::kFailed;
}

// No file yet: the entry that a plain open() with O_CREAT would create.
Result ResolveNew(const std::string& name, Target& target) {
  Parts parts = Split(name);
  target.entry = std::move(parts.last);
  target.folder = FileOf(openat(AT_FDCWD, parts.folder.c_str(), kFolder));
  if (!target.folder.is_open()) return Result::kFailed;
  return FollowToNewEntry(target.folder, target.entry);
}

// The folder and the entry that hold the file `file` (`opened` tells what
// fstat tells of it) that `name` led to:
// the name's own last part where that is the file, else the path that the
// kernel tells for it. kInPlace where the system can't tell, kAgain where
// it moved meanwhile.
Result FindEntry(const std::string& name, int file, const struct stat& opened, Target& target) {
  struct stat entry;
  std::string path = name;
  for (int way = 0; way < 2; ++way) {
    if (way == 1) {
      if (!PathOfOpenFile(file, path)) return Result::kInPlace;
      if (path.empty()) return Result::kAgain;
    }
    Parts parts = Split(path);
    if (!IsEntry(parts.last)) continue;
    File folder = FileOf(openat(AT_FDCWD, parts.folder.c_str(), kFolder));
    if (folder.is_open() &&
        fstatat(Descriptor(folder), parts.last.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(opened, entry)) {
      target.folder = std::move(folder);
      target.entry = std::move(parts.last);
      return Result::kDone;
    }
  }
  return Result::kAgain;
}

}  // namespace

Result Resolve(const std::string& name, Target& target) {
  target.name = name;
  File reached = FileOf(OpenPath(AT_FDCWD, name.c_str()));
  if (!reached.is_open()) {
    if (errno == ENOENT) return ResolveNew(name, target);
    if (errno != ELOOP) return Result::kFailed;
    // Through /proc's links to an open file (or a loop, which this open
    // refuses too): written in place, as the kernel's open finds it.
    target.file = FileOf(OpenRetrying(AT_FDCWD, name.c_str(), O_WRONLY));
    target.exists = target.file.is_open();
    if (target.exists) return Result::kInPlace;
    return errno == ENOENT ? ResolveNew(name, target) : Result::kFailed;
  }
  struct stat info, holder, opened;
  if (fstat(Descriptor(reached), &info) != 0) return Result::kFailed;
  const Result found = FindEntry(name, Descriptor(reached), info, target);
  if (found == Result::kAgain) return found;
  const bool in_folder = found == Result::kDone;
  if (in_folder &&
      (fstat(Descriptor(target.folder), &holder) != 0 || StickyFolderRefuses(holder, info))) {
    return Result::kFailed;
  }
  // Opened for writing, which applies the kernel's checks to the file itself,
  // with no O_CREAT: a name removed meanwhile is not made again, empty. The
  // file is not truncated, so that a failed save leaves it as it was.
  const int folder = in_folder ? Descriptor(target.folder) : AT_FDCWD;
  const char* entry = in_folder ? target.entry.c_str() : name.c_str();
  const int nofollow = in_folder ? O_NOFOLLOW : 0;
  target.file = FileOf(OpenRetrying(folder, entry, O_WRONLY | nofollow));
  if (!target.file.is_open()) {
    // Removed or replaced by a link meanwhile.
    if (errno == ENOENT || (in_folder && errno == ELOOP)) return Result::kAgain;
    // The file of a program that runs, which the kernel lets no one write
    // into; a replace leaves the program its old file.
    if (errno != ETXTBSY || !S_ISREG(info.st_mode) ||
        faccessat(folder, entry, W_OK, AT_EACCESS) != 0) {
      return Result::kFailed;
    }
    target.file = FileOf(OpenRetrying(folder, entry, O_RDONLY | nofollow));
    if (!target.file.is_open()) return Result::kFailed;
  }
  if (fstat(Descriptor(target.file), &opened) != 0) return Result::kFailed;
  // A file whose last name was removed since the open would take the text
  // where no name leads: the save starts over and makes the file anew.
  if (!SameFile(opened, info) || opened.st_nlink == 0) return Result::kAgain;
  target.exists = true;
  return in_folder && Replaceable(opened) ? Result::kDone : Result::kInPlace;
}

bool StillLeadsThere(const Target& target) {
#if defined(O_PATH)
  File now = FileOf(openat(AT_FDCWD, target.name.c_str(), O_PATH | O_CLOEXEC));
#else
  File now = FileOf(OpenPath(AT_FDCWD, target.name.c_str()));
#endif
  struct stat reached, entry;
  return now.is_open() && fstat(Descriptor(now), &reached) == 0 &&
         fstatat(Descriptor(target.folder), target.entry.c_str(), &entry, AT_SYMLINK_NOFOLLOW) ==
             0 &&
         SameFile(reached, entry);
}

}  // namespace multab_io
