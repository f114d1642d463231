// The platform layer of LOADFILE$ and SAVEFILE on Linux and other POSIX
// systems: file descriptors, a temporary file beside the old one and
// rename() over it.

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include <cstdint>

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

// Blocks SIGPIPE in the calling thread while it lives, so that a write into
// a pipe whose reader has gone fails with EPIPE instead of ending the
// process. The SIGPIPE that such a write raised is taken back before the
// caller's mask returns; one that was pending before is left alone.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
#if MULTAB_HOLD_SIGPIPE
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
    sigset_t pending;
    sigemptyset(&pending);
    was_pending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
#endif
  }
  ~PipeSignalHeld() {
#if MULTAB_HOLD_SIGPIPE
    if (broken_ && !was_pending_) {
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
  bool was_pending_ = false;
#endif
  bool broken_ = false;
};

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file that `name` leads to through its symlinks (the name itself when
// it is none, whether or not it exists), or false where that cannot be
// spelled as a path: a link of /proc such as /dev/stdout leads to an open
// file of the process, and a loop leads nowhere.
bool FollowLinks(const char* name, std::string& path) {
  path = name;
  for (int hop = 0; hop < 40; ++hop) {
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n < 0) return errno == EINVAL || errno == ENOENT;
    if (static_cast<size_t>(n) == sizeof target) return false;
    std::string folder = FolderOf(path);
#if defined(__linux__)
    struct statfs system;
    constexpr long kProc = 0x9fa0;  // PROC_SUPER_MAGIC
    if (statfs(folder.empty() ? "." : folder.c_str(), &system) != 0 || system.f_type == kProc) {
      return false;
    }
#endif
    path = target[0] == '/' ? std::string(target, static_cast<size_t>(n))
                            : folder + std::string(target, static_cast<size_t>(n));
  }
  return false;
}

}  // namespace

bool CloseFile(Handle handle) { return close(Fd(handle)) == 0; }

File OpenForReading(const char* name) {
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  return File(fd < 0 ? kNoHandle : fd);
}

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

// A regular file is replaced; anything else that the name leads to (a FIFO,
// a device, a link of /proc) is written in place.
Target OpenTarget(const char* name) {
  Target target;
  target.name = name;
  target.kind = Target::Kind::kOther;
  std::string path;
  struct stat info;
  if (!FollowLinks(name, path)) return target;
  if (stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return target;
    // A file that the process may not write stays as it is, as it would
    // when written in place, though the folder may let it be replaced.
    target.kind = faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? Target::Kind::kRegular
                                                                           : Target::Kind::kRefused;
  } else if (errno == ENOENT) {
    target.kind = Target::Kind::kMissing;
  }
  target.entry = path;
  return target;
}

Outcome MakeTemp(const Target& target, Temp& temp) {
  const std::string& path = target.entry;
  if (target.kind == Target::Kind::kMissing) {
    // The new file itself, which a failed save removes again; in place if it
    // appeared meanwhile.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? Outcome::kInPlace : Outcome::kFailed;
    temp.file = File(fd);
    temp.made = path;
    return Outcome::kDone;
  }
  std::string folder = FolderOf(path);
  // Hidden, and short enough for any name's folder.
  std::string name = folder + "." + path.substr(folder.size(), 200) + ".XXXXXX";
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    // A folder that takes no new file: writing in place is all there is.
    return errno == EACCES || errno == EPERM ? Outcome::kInPlace : Outcome::kFailed;
  }
  temp.file = File(fd);
  temp.made = name;
  return Outcome::kDone;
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

// The permission bits and, where the process may set them, the owner and
// group of the old file.
Outcome KeepAttributes(const Target& target, const Temp& temp) {
  struct stat old;
  if (stat(target.entry.c_str(), &old) != 0) return Outcome::kFailed;
  int fd = Fd(temp.file.get());
  if (old.st_uid != geteuid() || old.st_gid != getegid()) {
    (void)!fchown(fd, old.st_uid, old.st_gid);  // may be refused; the save goes on
  }
  return fchmod(fd, old.st_mode & 07777) == 0 ? Outcome::kDone : Outcome::kFailed;
}

Outcome Commit(const Target& target, Temp& temp) {
  if (!temp.file.Close()) return Outcome::kFailed;
  if (target.kind == Target::Kind::kMissing) return Outcome::kDone;
  return rename(temp.made.c_str(), target.entry.c_str()) == 0 ? Outcome::kDone : Outcome::kFailed;
}

void Discard(const Target&, Temp& temp) {
  temp.file.Close();
  if (!temp.made.empty()) unlink(temp.made.c_str());
}

// Opens the name for writing, truncating it, and writes the text into it:
// what a FIFO, a device or a terminal needs, and the fallback for a file
// with no room beside it.
bool WriteInPlace(Target& target, const char* text, size_t size) {
  int fd = open(target.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  File file(fd);
  bool ok = false;
  {
    PipeSignalHeld held;
    ok = WriteAll(fd, text, size);
    if (!ok && errno == EPIPE) held.Broken();
  }
  // Close reports errors that the file system defers until then.
  return file.Close() && ok;
}

}  // namespace multab_io
