// The platform layer of LOADFILE$ and SAVEFILE on Linux and other POSIX
// systems. A regular file is replaced by a new one made in its folder
// (unnamed with O_TMPFILE, so that nothing of it stays if the process dies)
// and renamed over it; the name is resolved by the kernel, so its rules for
// links and permissions hold as for a plain write.

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "file.h"

// Emscripten's C library declares the signal calls but has no signals to
// hold.
#if defined(SIGPIPE) && !defined(__EMSCRIPTEN__)
#define MULTAB_HOLD_SIGPIPE 1
#else
#define MULTAB_HOLD_SIGPIPE 0
#endif

namespace multab_io {

namespace {

int Fd(Handle handle) { return static_cast<int>(handle); }

// A folder opened only to name files in it; where there is no O_PATH, one
// opened for reading.
#if defined(O_PATH)
constexpr int kFolder = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

File FileOf(int fd) { return File(fd < 0 ? kNoHandle : fd); }

// open(), again where a signal handler interrupted it (opening a FIFO waits
// for the other end).
int OpenRetrying(int folder, const char* name, int flags, mode_t mode = 0) {
  int fd = -1;
  do fd = openat(folder, name, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

#if MULTAB_HOLD_SIGPIPE
// Whether SIGPIPE is pending for the calling thread itself, as opposed to
// the whole process (which sigpending does not tell apart). Unknown (-1)
// without /proc.
int PipeSignalPendingForThread() {
  std::FILE* status = std::fopen("/proc/thread-self/status", "re");
  if (status == nullptr) return -1;
  int pending = -1;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    unsigned long long mask = 0;
    if (std::sscanf(line, "SigPnd: %llx", &mask) == 1) {
      pending = (mask >> (SIGPIPE - 1)) & 1;
      break;
    }
  }
  std::fclose(status);
  return pending;
}
#endif

// Blocks SIGPIPE in the calling thread while it lives, so that a write into
// a pipe whose reader has gone fails with EPIPE instead of ending the
// process. Such a write raises SIGPIPE for the writing thread; that one is
// taken back before the caller's mask returns, unless the thread had one
// pending already (the two are then one). One pending for the whole process
// is left alone.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
#if MULTAB_HOLD_SIGPIPE
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      // Where it can't be told whose it is, nothing is taken back.
      thread_had_one_ = PipeSignalPendingForThread() != 0;
    }
#endif
  }
  ~PipeSignalHeld() {
#if MULTAB_HOLD_SIGPIPE
    // sigtimedwait takes the thread's own signal before the process's.
    if (broken_ && !thread_had_one_) {
      const timespec now{};
      while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
#endif
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

  // Call after a write failed with EPIPE.
  void Broken() { broken_ = true; }

 private:
#if MULTAB_HOLD_SIGPIPE
  sigset_t pipe_;
  sigset_t saved_;
  bool thread_had_one_ = false;
#endif
  bool broken_ = false;
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A path's folder (".", "/" or the part before the last slash) and its
// last part.
struct Parts {
  std::string folder, last;
};
Parts Split(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(1, '.'), path};
  return {slash == 0 ? std::string(1, '/') : path.substr(0, slash), path.substr(slash + 1)};
}

// The entry that `last` names in a folder, if it can name a file.
bool IsEntry(const std::string& last) { return !last.empty() && last != "." && last != ".."; }

// As many links as the kernel follows in one name (its MAXSYMLINKS).
constexpr int kMaxLinks = 40;

#if defined(__linux__)
// The target of the link opened as `link` (O_PATH | O_NOFOLLOW); false where
// it can't be read or is empty.
bool ReadLink(int link, std::string& target) {
  std::vector<char> buffer(static_cast<size_t>(PATH_MAX) + 1);
  ssize_t n = readlinkat(link, "", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return false;
  target.assign(buffer.data(), static_cast<size_t>(n));
  return true;
}

// Whether the way from `folder` along `name` passes a link that lives on
// procfs, walked part by part as the kernel walks it. The links to open
// files (/proc/self/fd/1, cwd, root, exe) are all there; the plain links
// there (/proc/self, /proc/mounts) lead only into /proc, which only those
// leave, and whose files can't be replaced either. Where a part can't be
// reached the kernel's own open has the say, so false.
bool PassesProcLink(int folder, const char* name) {
  constexpr long kProc = 0x9fa0;  // PROC_SUPER_MAGIC
  std::string rest = name;
  // Closed: the root folder. A part there is named by its absolute path, as
  // the open names it, so that an emulator that takes some absolute paths
  // elsewhere (qemu-user's -L) takes both to the same place.
  File at;
  if (name[0] != '/') {
    at = FileOf(openat(folder, ".", kFolder));
    if (!at.is_open()) return false;
  }
  for (int links = 0; links <= kMaxLinks;) {
    size_t begin = rest.find_first_not_of('/');
    if (begin == std::string::npos) return false;
    size_t end = rest.find('/', begin);
    std::string part = rest.substr(begin, end - begin);
    rest.erase(0, end);  // npos: all of it
    if (!at.is_open()) part.insert(0, 1, '/');
    File step = FileOf(openat(at.is_open() ? Fd(at.get()) : AT_FDCWD, part.c_str(),
                              O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (!step.is_open() || fstat(Fd(step.get()), &info) != 0) return false;
    if (!S_ISLNK(info.st_mode)) {
      at = std::move(step);
      continue;
    }
    struct statfs system;
    if (fstatfs(Fd(step.get()), &system) != 0) return false;
    if (system.f_type == kProc) return true;
    std::string target;
    if (!ReadLink(Fd(step.get()), target)) return false;
    rest.insert(0, target + "/");
    if (target[0] == '/') at.Close();
    ++links;
  }
  return false;
}
#endif

// Opens what `name` leads to without opening the file itself (no FIFO waits,
// no device notices), as open() resolves it: its links followed under the
// kernel's rules. Where the way leads through one of the links of /proc to
// open files (as /dev/stdout does), which name no entry of a folder: ELOOP,
// as for a loop of links.
int OpenPath(int folder, const char* name) {
#if defined(__linux__) && defined(SYS_openat2)
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_NO_MAGICLINKS;
  long fd = syscall(SYS_openat2, folder, name, &how, sizeof how);
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG)) {
    return static_cast<int>(fd);
  }
#endif
#if defined(__linux__)
  // Without openat2 (older kernels, filters that refuse it, emulators) the
  // kernel's open finds the file, and a walk of its own tells the links;
  // also on the way to a file that doesn't exist, as openat2 tells them.
  int reached = openat(folder, name, O_PATH | O_CLOEXEC);
  const int error = errno;
  if ((reached >= 0 || error == ENOENT) && PassesProcLink(folder, name)) {
    if (reached >= 0) close(reached);
    errno = ELOOP;
    return -1;
  }
  errno = error;
  return reached;
#elif defined(O_PATH)
  return openat(folder, name, O_PATH | O_CLOEXEC);
#else
  // An open for reading, which doesn't wait for a FIFO's writer; a file
  // that can't be read is then written in place.
  return openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
#endif
}

#if defined(__linux__)
// fs.protected_symlinks: whether the kernel refuses to follow a link in a
// sticky, world-writable folder for anyone but the link's owner and the
// folder's. Taken as on where it can't be read.
bool SymlinksProtected() {
  int fd = open("/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char value = '1';
  bool read_it = read(fd, &value, 1) == 1;
  close(fd);
  return !read_it || value != '0';
}
#endif

enum class Found {
  kEntry,    // found
  kRefused,  // the save fails
  kAgain,    // changed meanwhile: look again
  kNone,     // can't be found (no /proc): write in place
};

// Follows the links from the entry `last` of `folder` to the entry that
// does not exist yet, which a plain open() with O_CREAT would create. The
// kernel's own walk found no file there; this one finds where, under the
// same rule for protected links, without naming a path again: each link is
// opened and read as itself.
Found FollowToNewEntry(File& folder, std::string& last) {
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    if (!IsEntry(last)) return Found::kRefused;
#if defined(__linux__)
    int link = openat(Fd(folder.get()), last.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0) return errno == ENOENT ? Found::kEntry : Found::kRefused;
    File held(link);
    struct stat self, holder;
    if (fstat(link, &self) != 0 || fstat(Fd(folder.get()), &holder) != 0) return Found::kRefused;
    if (!S_ISLNK(self.st_mode)) return Found::kAgain;  // the file appeared meanwhile
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    if ((holder.st_mode & kShared) == kShared && self.st_uid != geteuid() &&
        self.st_uid != holder.st_uid && SymlinksProtected()) {
      return Found::kRefused;
    }
    std::string target;
    if (!ReadLink(link, target)) return Found::kRefused;
    Parts next_parts = Split(target);
    last = std::move(next_parts.last);
    int next = openat(Fd(folder.get()), next_parts.folder.c_str(), kFolder);
    if (next < 0) return Found::kRefused;
    folder = File(next);
#else
    struct stat info;
    if (fstatat(Fd(folder.get()), last.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? Found::kEntry : Found::kRefused;
    }
    return Found::kRefused;
#endif
  }
  return Found::kRefused;
}

// The folder and the entry of it that hold the regular file `file`, which
// `name` led to: the name's own last part where that is the file, else the
// path that the kernel tells for it.
Found FindEntry(const char* name, int file, File& folder, std::string& last) {
  struct stat opened, entry;
  if (fstat(file, &opened) != 0) return Found::kRefused;
  std::string path = name;
  for (int way = 0; way < 2; ++way) {
    if (way == 1) {
#if defined(__linux__)
      std::vector<char> link(static_cast<size_t>(PATH_MAX) + 1);
      std::string self = "/proc/self/fd/" + std::to_string(file);
      ssize_t n = readlink(self.c_str(), link.data(), link.size());
      if (n < 0) return Found::kNone;
      // Not a path: removed or replaced since it was opened.
      if (n == 0 || static_cast<size_t>(n) >= link.size() || link[0] != '/') return Found::kAgain;
      path.assign(link.data(), static_cast<size_t>(n));
#else
      return Found::kNone;
#endif
    }
    Parts parts = Split(path);
    last = std::move(parts.last);
    if (!IsEntry(last)) continue;
    folder = FileOf(openat(AT_FDCWD, parts.folder.c_str(), kFolder));
    if (folder.is_open() &&
        fstatat(Fd(folder.get()), last.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(opened, entry)) {
      return Found::kEntry;
    }
  }
  // Moved, removed or replaced since it was opened.
  return Found::kAgain;
}

// Whether the name leads to the entry `last` of `folder` now, as it did
// when the save began: checked before the new file takes the entry's place.
bool StillLeadsThere(const Target& target) {
  File now = FileOf(OpenPath(AT_FDCWD, target.name.c_str()));
  struct stat reached, entry;
  return now.is_open() && fstat(Fd(now.get()), &reached) == 0 &&
         fstatat(Fd(target.folder.get()), target.entry.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameFile(reached, entry);
}

// Errors after which the text can't be written in place either (no room,
// a failing disk), so that the save fails and the old file stays.
bool WriteWouldFailToo(int error) {
  return error == ENOSPC || error == EDQUOT || error == EIO || error == ENOMEM || error == EMFILE ||
         error == ENFILE || error == EFBIG;
}

// A hidden name for a new file beside `last`, short enough for any entry.
std::string HiddenName(const std::string& last) {
  static thread_local std::minstd_rand random(
      static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(reinterpret_cast<uintptr_t>(&last)) ^
      static_cast<unsigned>(time(nullptr)));
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name(1, '.');
  name.append(last, 0, 200);
  name.push_back('.');
  for (int i = 0; i < 8; ++i) name.push_back(kLetters[random() % (sizeof kLetters - 1)]);
  return name;
}

// Links the unnamed file `file` into `folder` as `last`; fails with EEXIST
// where that name is taken.
int LinkUnnamed(int file, int folder, const char* last) {
#if defined(__linux__)
  std::string self = "/proc/self/fd/" + std::to_string(file);
  return linkat(AT_FDCWD, self.c_str(), folder, last, AT_SYMLINK_FOLLOW);
#else
  (void)file;
  (void)folder;
  (void)last;
  errno = ENOTSUP;
  return -1;
#endif
}

#if defined(__linux__)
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

// Gives `to` the extended attributes of `from` (the ACL among them, as
// system.posix_acl_access), and takes from it those that `from` lacks (an
// ACL inherited from the folder). False where one can't be set.
bool CopyAttributes(int from, int to) {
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

// The inode flags that chattr sets and that say how the file is to be
// handled (no dump, no atime, synchronous, compression, copy on write...);
// the others tell how it is stored, or can't be set on a file in use.
constexpr int kKeptFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NOATIME_FL |
                           FS_NODUMP_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL |
                           FS_NOCOMP_FL | FS_DAX_FL;

// Gives `to` the kept inode flags of `from`; false where they can't be set.
bool CopyFlags(int from, int to) {
  int old_flags = 0, new_flags = 0;
  if (ioctl(from, FS_IOC_GETFLAGS, &old_flags) != 0) return true;  // no flags here
  if (ioctl(to, FS_IOC_GETFLAGS, &new_flags) != 0) return (old_flags & kKeptFlags) == 0;
  if ((old_flags & kKeptFlags) == (new_flags & kKeptFlags)) return true;
  int wanted = (new_flags & ~kKeptFlags) | (old_flags & kKeptFlags);
  return ioctl(to, FS_IOC_SETFLAGS, &wanted) == 0 && ioctl(to, FS_IOC_GETFLAGS, &new_flags) == 0 &&
         (new_flags & kKeptFlags) == (old_flags & kKeptFlags);
}
#endif

}  // namespace

bool CloseFile(Handle handle) { return close(Fd(handle)) == 0; }

File OpenForReading(const char* name) { return FileOf(OpenRetrying(AT_FDCWD, name, O_RDONLY)); }

bool RegularFileSize(Handle file, uint64_t& size) {
  struct stat info;
  if (fstat(Fd(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return false;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

int64_t ReadFully(Handle file, char* to, size_t count) {
  size_t got = 0;
  while (got < count) {
    ssize_t n = read(Fd(file), to + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(got);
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

Target OpenTarget(const char* name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    Target target;
    target.name = name;
    File reached = FileOf(OpenPath(AT_FDCWD, name));
    struct stat info;
    if (!reached.is_open() && errno == ENOENT) {
      // No file: the entry that a plain open() would create.
      Parts parts = Split(name);
      target.entry = std::move(parts.last);
      target.folder = FileOf(openat(AT_FDCWD, parts.folder.c_str(), kFolder));
      if (!target.folder.is_open()) return target;
      Found found = FollowToNewEntry(target.folder, target.entry);
      if (found == Found::kAgain) continue;
      if (found == Found::kEntry) target.kind = Target::Kind::kMissing;
      return target;
    }
    // The open for writing applies the kernel's checks (permissions, and
    // fs.protected_symlinks, protected_regular and protected_fifos, as for
    // the O_CREAT of a plain write) to the file itself; a failed save
    // leaves it untouched, since it is not truncated.
    const bool regular =
        reached.is_open() && fstat(Fd(reached.get()), &info) == 0 && S_ISREG(info.st_mode);
    reached.Close();
    target.file = FileOf(OpenRetrying(AT_FDCWD, name, O_WRONLY | O_CREAT, 0666));
    if (!target.file.is_open()) {
      // The file of a program that runs, which the kernel lets no one write
      // into; a replace leaves the program its old file.
      if (errno != ETXTBSY || !regular || faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0) {
        return target;
      }
      target.file = FileOf(OpenRetrying(AT_FDCWD, name, O_RDONLY));
      if (!target.file.is_open()) return target;
    }
    target.kind = Target::Kind::kOther;
    // A file reached through /proc's links to open files is written in place.
    if (!regular || fstat(Fd(target.file.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
      return target;
    }
    switch (FindEntry(name, Fd(target.file.get()), target.folder, target.entry)) {
      case Found::kAgain: continue;
      case Found::kEntry: target.kind = Target::Kind::kRegular; break;
      case Found::kRefused: target.kind = Target::Kind::kRefused; break;
      case Found::kNone: break;
    }
    return target;
  }
  return Target{};
}

Outcome MakeTemp(const Target& target, Temp& temp) {
  const int folder = Fd(target.folder.get());
  // A new file gets what a plain create would give it (0666 less the umask,
  // or the folder's default ACL); a replacing one the old file's mode later.
  const mode_t mode = target.kind == Target::Kind::kMissing ? 0666 : 0600;
#if defined(O_TMPFILE)
  // Linked through /proc once complete.
  static const bool proc_mounted = access("/proc/self/fd", F_OK) == 0;
  if (proc_mounted) {
    temp.file = FileOf(openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (temp.file.is_open()) return Outcome::kDone;
    if (WriteWouldFailToo(errno)) return Outcome::kFailed;
  }
#endif
  // Where the file system makes no unnamed files: a hidden one, which a
  // process that dies during the save leaves behind.
  for (int tries = 0; tries < 100; ++tries) {
    std::string hidden = HiddenName(target.entry);
    temp.file =
        FileOf(openat(folder, hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (temp.file.is_open()) {
      temp.made = hidden;
      return Outcome::kDone;
    }
    if (errno != EEXIST) break;
  }
  // A folder that takes no new file (no permission, /proc): writing in place
  // is all there is.
  return WriteWouldFailToo(errno) ? Outcome::kFailed : Outcome::kInPlace;
}

bool WriteAll(Handle file, const char* text, size_t size) {
  for (size_t done = 0; done < size;) {
    ssize_t n = write(Fd(file), text + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The owner and the group, each where the process may set it; the
// permission bits, less the set-user-ID and set-group-ID bits where the
// owner or the group could not be kept (as a write into the file removes
// them); the ACL and the other extended attributes, and the inode flags that
// chattr sets, where they can't be kept the text is written in place.
Outcome KeepAttributes(const Target& target, const Temp& temp) {
  const int old = Fd(target.file.get()), fd = Fd(temp.file.get());
  struct stat was, is;
  if (fstat(old, &was) != 0 || fstat(fd, &is) != 0) return Outcome::kFailed;
  bool owner_kept = was.st_uid == is.st_uid || fchown(fd, was.st_uid, static_cast<gid_t>(-1)) == 0;
  bool group_kept = was.st_gid == is.st_gid || fchown(fd, static_cast<uid_t>(-1), was.st_gid) == 0;
#if defined(__linux__)
  if (!CopyAttributes(old, fd)) return Outcome::kInPlace;
#endif
  mode_t mode = was.st_mode & 07777;
  if (!owner_kept) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  if (!group_kept) mode &= ~static_cast<mode_t>(S_ISGID);
  if (fchmod(fd, mode) != 0) return Outcome::kFailed;
#if defined(__linux__)
  if (!CopyFlags(old, fd)) return Outcome::kInPlace;
#endif
  return Outcome::kDone;
}

Outcome Commit(const Target& target, Temp& temp) {
  const int folder = Fd(target.folder.get());
  const bool replacing = target.kind == Target::Kind::kRegular;
  if (temp.made.empty()) {
    if (!replacing) {
      // A new file appears complete, under a name that no other save took
      // meanwhile; one that did makes this save start over and replace it.
      struct stat made;
      if (fstat(Fd(temp.file.get()), &made) != 0) return Outcome::kFailed;
      if (LinkUnnamed(Fd(temp.file.get()), folder, target.entry.c_str()) != 0) {
        return errno == EEXIST ? Outcome::kAgain : Outcome::kFailed;
      }
      struct stat now;
      bool closed = temp.file.Close();
      bool ours = fstatat(folder, target.entry.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                  SameFile(now, made);
      if (closed && StillLeadsThere(target)) return Outcome::kDone;
      if (ours) unlinkat(folder, target.entry.c_str(), 0);
      return closed ? Outcome::kAgain : Outcome::kFailed;
    }
    // A hidden name for the moment between the link and the rename.
    for (int tries = 0;; ++tries) {
      std::string hidden = HiddenName(target.entry);
      if (LinkUnnamed(Fd(temp.file.get()), folder, hidden.c_str()) == 0) {
        temp.made = hidden;
        break;
      }
      if (errno != EEXIST || tries == 100) return Outcome::kFailed;
    }
  }
  if (!temp.file.Close()) return Outcome::kFailed;
  if (!replacing) {
    // The hidden file takes the new name only where none took it meanwhile.
    if (linkat(folder, temp.made.c_str(), folder, target.entry.c_str(), 0) != 0) {
      if (errno == EEXIST) return Outcome::kAgain;
      if (renameat(folder, temp.made.c_str(), folder, target.entry.c_str()) != 0) {
        return Outcome::kFailed;
      }
    }
    unlinkat(folder, temp.made.c_str(), 0);
    temp.made.clear();
    return Outcome::kDone;
  }
  if (!StillLeadsThere(target)) return Outcome::kAgain;
  if (renameat(folder, temp.made.c_str(), folder, target.entry.c_str()) == 0) {
    temp.made.clear();
    return Outcome::kDone;
  }
  // A sticky folder that keeps the file for its owner, a file that is a
  // mount point: as a plain write would, the text goes into the file.
  return errno == EPERM || errno == EBUSY || errno == EXDEV || errno == EACCES ? Outcome::kInPlace
                                                                               : Outcome::kFailed;
}

void Discard(const Target& target, Temp& temp) {
  temp.file.Close();
  if (!temp.made.empty()) unlinkat(Fd(target.folder.get()), temp.made.c_str(), 0);
  temp.made.clear();
}

// Truncates and writes the file that the name led to, or for a new file
// opens the name as a plain write would.
bool WriteInPlace(Target& target, const char* text, size_t size) {
  if (!target.file.is_open()) {
    target.file = FileOf(OpenRetrying(AT_FDCWD, target.name.c_str(), O_WRONLY | O_CREAT, 0666));
    if (!target.file.is_open()) return false;
  }
  const int fd = Fd(target.file.get());
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0) return false;
  bool ok = false;
  {
    PipeSignalHeld held;
    ok = WriteAll(fd, text, size);
    if (!ok && errno == EPIPE) held.Broken();
  }
  // Close reports errors that the file system defers until then.
  return target.file.Close() && ok;
}

}  // namespace multab_io
