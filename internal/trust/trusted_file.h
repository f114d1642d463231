// Opening a file that the project takes from the disk as trusted (the
// decoder program it starts, the window program's font and icon): only where
// no other user could have put it there or changed it, judged on what was
// opened, never looked up again by name.

#ifndef MULTAB_INTERNAL_TRUST_TRUSTED_FILE_H
#define MULTAB_INTERNAL_TRUST_TRUSTED_FILE_H

#include <string>

namespace multab_trust {

// What a symbolic link on the way is: a step whose target is walked and
// judged the same way (a link of another user's in a sticky folder
// refused), or a reason to refuse.
enum class Links { kFollow, kRefuse };

// The file that OpenTrusted opened, or why it would not.
struct TrustedFile {
  int fd = -1;  // O_CLOEXEC; for reading, or O_PATH where it can't be read
  // Why not, where fd is -1: the system's reason where nothing is there
  // ("No such file or directory"), else what may have let another user in.
  std::string refusal;
  bool found = false;  // whether the path leads to something
};

// Opens `path` one step at a time, from / for an absolute path and from the
// working directory for another, each folder held open and judged before
// its next step is opened, and judges the regular file at the end. Each
// belongs to root or to this user (the effective one), and no other user can
// write it: not by its mode, not by an ACL entry, not as one of a group with
// another user in it (the caller's own group too). A folder whose sticky bit
// keeps others from replacing what they don't own (/tmp) may be writable by
// all. A FIFO or device at the end is refused without waiting on it. The
// caller closes the descriptor.
//
// Example:
//   TrustedFile font = OpenTrusted("./font/cour.ttf", Links::kFollow);
//   if (font.fd < 0) std::printf("%s\n", font.refusal.c_str());
//   // "the folder ./font can be written by every user"
TrustedFile OpenTrusted(const std::string& path, Links links);

}  // namespace multab_trust

#endif  // MULTAB_INTERNAL_TRUST_TRUSTED_FILE_H
