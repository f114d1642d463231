// Replacing a file on POSIX systems: the text goes into a new file in the
// same folder, unnamed where the system makes one (so that nothing of it
// stays if the process dies), which gets what the old file has and then
// takes its place by a rename; a new file is linked under its name only
// complete. One failure path removes what was made.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>

#include "file.h"
#include "linux.h"
#include "posix.h"

namespace multab_io {

namespace {

// The most of the old name that a hidden name keeps: with a dot before it
// and ".XXXXXXXX" after, it fits in the 255 bytes of any file system.
constexpr size_t kKeptOfName = 200;

// How many random hidden names are tried before a save gives up: each
// one taken already is another save's, or a clash.
constexpr int kNameTries = 100;

// The new file, and the hidden name it has where it has one.
struct Temp {
  File file;  // open for writing
  File kept;  // names the unnamed file once `file` is closed
  std::string made;
  mode_t mode = 0;  // the old file's permission bits, once they are known
};

// A hidden name for a new file beside `last`.
std::string HiddenName(const std::string& last) {
  static thread_local std::minstd_rand random(
      static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(reinterpret_cast<uintptr_t>(&last)) ^
      static_cast<unsigned>(time(nullptr)));
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name(1, '.');
  name.append(last, 0, kKeptOfName);
  name.push_back('.');
  for (int i = 0; i < 8; ++i) name.push_back(kLetters[random() % (sizeof kLetters - 1)]);
  return name;
}

// The new file: a new one gets what a plain create would give it (0666 less
// the umask, or the folder's default ACL), a replacing one the old file's
// mode later. A hidden name, where no unnamed file is made, only where
// `hidden` allows one.
Result MakeTemp(const Target& target, bool hidden, Temp& temp) {
  const int folder = Descriptor(target.folder);
  const mode_t mode = target.exists ? 0600 : 0666;
  temp.file = MakeUnnamed(folder, mode);
  if (temp.file.is_open()) return Result::kDone;
  if (InPlaceUnless(errno) == Result::kFailed) return Result::kFailed;
  if (!hidden) return Result::kInPlace;
  for (int tries = 0; tries < kNameTries; ++tries) {
    std::string name = HiddenName(target.entry);
    temp.file = FileOf(openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (temp.file.is_open()) {
      temp.made = std::move(name);
      return Result::kDone;
    }
    if (errno != EEXIST) break;
  }
  return InPlaceUnless(errno);
}

// The owner, the group, the extended attributes (the ACL among them) and
// the flags of the old file, given to the new one before the text goes in
// (some flags, such as no copy on write, take only on an empty file). What
// the new file can't be given is kept by a write in place; a full disk, a
// quota or a failing one fails the save, as it would fail a plain write.
Result KeepAttributes(const Target& target, Temp& temp) {
  const int old = Descriptor(target.file), fd = Descriptor(temp.file);
  struct stat was, is;
  if (fstat(old, &was) != 0 || fstat(fd, &is) != 0) return Result::kFailed;
  temp.mode = was.st_mode & 07777;
  if (was.st_uid != is.st_uid && fchown(fd, was.st_uid, static_cast<gid_t>(-1)) != 0) {
    return InPlaceUnless(errno);
  }
  if (was.st_gid != is.st_gid && fchown(fd, static_cast<uid_t>(-1), was.st_gid) != 0) {
    return InPlaceUnless(errno);
  }
  if (!CopyExtendedAttributes(old, fd) || !CopyFileFlags(old, fd)) return InPlaceUnless(errno);
  return Result::kDone;
}

// The old file's permission bits, once the text is in: a write by anyone
// but root would drop the set-user-ID and set-group-ID bits.
Result KeepMode(const Temp& temp) {
  return fchmod(Descriptor(temp.file), temp.mode) == 0 ? Result::kDone : InPlaceUnless(errno);
}

// A new file takes its name only where no other save took it meanwhile; one
// that did makes this save start over and replace it.
Result CommitNew(const Target& target, Temp& temp) {
  const int folder = Descriptor(target.folder);
  const char* entry = target.entry.c_str();
  if (!temp.made.empty()) {
    if (linkat(folder, temp.made.c_str(), folder, entry, 0) != 0) {
      if (errno == EEXIST) return Result::kAgain;
      // A file system without hard links.
      if (renameat(folder, temp.made.c_str(), folder, entry) != 0) return Result::kFailed;
    }
    unlinkat(folder, temp.made.c_str(), 0);
    temp.made.clear();
    return Result::kDone;
  }
  struct stat made, now;
  if (fstat(Descriptor(temp.kept), &made) != 0) return Result::kFailed;
  if (LinkUnnamed(Descriptor(temp.kept), folder, entry) != 0) {
    return errno == EEXIST ? Result::kAgain : Result::kFailed;
  }
  if (StillLeadsThere(target)) return Result::kDone;
  // The name leads elsewhere now: the file is taken back from where it went.
  if (fstatat(folder, entry, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, made)) {
    unlinkat(folder, entry, 0);
  }
  return Result::kAgain;
}

// A rename refused because the entry changed meanwhile (it became a
// folder: EISDIR) tells nothing of the folder's rules, and a write in place
// would go into a file that no name leads to: the save starts over. Only
// where the name still leads to the file that the save holds, which still
// has a name, is the file written in place.
Result AfterRefusedRename(const Target& target, int error) {
  struct stat entry, held;
  const bool still_there =
      StillLeadsThere(target) &&
      fstatat(Descriptor(target.folder), target.entry.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
      fstat(Descriptor(target.file), &held) == 0 && SameFile(entry, held) && held.st_nlink > 0;
  return still_there ? InPlaceUnless(error) : Result::kAgain;
}

// Puts the complete new file in the target's place. Every step that can
// fail comes before the one that names an unnamed file, so that a process
// killed during the save leaves a hidden name only between that step and
// the rename right after it.
Result Commit(const Target& target, Temp& temp) {
  const int folder = Descriptor(target.folder);
  // Close reports errors that the file system defers until then; an
  // unnamed file stays held by a handle that only names it.
  if (temp.made.empty()) {
    temp.kept = KeepForLinking(Descriptor(temp.file));
    if (!temp.kept.is_open()) return Result::kFailed;
  }
  // The rename's own wait for the data, out of the window that a kill can
  // leave a hidden name in.
  if (target.exists) StartWritingOut(Descriptor(temp.file));
  if (!temp.file.Close()) return Result::kFailed;
  if (!target.exists) return CommitNew(target, temp);
  if (!StillLeadsThere(target)) return Result::kAgain;
  for (int tries = 0; temp.made.empty(); ++tries) {
    std::string name = HiddenName(target.entry);
    if (LinkUnnamed(Descriptor(temp.kept), folder, name.c_str()) == 0) {
      temp.made = std::move(name);
    } else if (errno != EEXIST || tries == kNameTries) {
      return Result::kFailed;
    }
  }
  if (renameat(folder, temp.made.c_str(), folder, target.entry.c_str()) != 0) {
    return AfterRefusedRename(target, errno);
  }
  temp.made.clear();
  return Result::kDone;
}

void Discard(const Target& target, Temp& temp) {
  temp.file.Close();
  if (!temp.made.empty()) unlinkat(Descriptor(target.folder), temp.made.c_str(), 0);
}

}  // namespace

Result Replace(const Target& target, std::string_view text) {
  // In a folder whose entries stay (chattr +a, +i) the old file can't be
  // replaced, and a hidden name made there would never go.
  const bool entries_stay = EntriesStay(Descriptor(target.folder));
  if (entries_stay && target.exists) return Result::kInPlace;
  Temp temp;
  Result result = MakeTemp(target, !entries_stay, temp);
  if (result == Result::kDone && target.exists) result = KeepAttributes(target, temp);
  if (result == Result::kDone && !WriteAll(Descriptor(temp.file), text.data(), text.size())) {
    result = Result::kFailed;
  }
  if (result == Result::kDone && target.exists) result = KeepMode(temp);
  if (result == Result::kDone) result = Commit(target, temp);
  if (result != Result::kDone) Discard(target, temp);
  return result;
}

}  // namespace multab_io
