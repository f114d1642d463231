// LOADFILE$ and SAVEFILE: a whole file read into, or written from, a string
// value, byte for byte.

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
#include <stdexcept>

#include "checked_size.h"
#include "fill_resized.h"
#include "multab.h"

const char LF[2] = "\n";

// Emscripten's C library declares the signal calls but has no signals to
// hold.
#if defined(SIGPIPE) && !defined(__EMSCRIPTEN__)
#define MULTAB_HOLD_SIGPIPE 1
#else
#define MULTAB_HOLD_SIGPIPE 0
#endif

namespace {

constexpr size_t kBlock = size_t{128} * 1024;

// Grows `s` by up to `count` bytes and lets `fill` write them, without
// zeroing them first.
template <typename Fill>
void AppendUninitialized(std::string& s, size_t count, Fill fill) {
  size_t old = s.size();
  multab_internal::FillResized(s, multab_internal::CheckedSum(old, count, "LOADFILE$"),
                               [&](char* p) { return old + fill(p + old); });
}

// Reads up to `count` bytes; fewer only at the end of the file. -1 on error.
ssize_t ReadFully(int fd, char* p, size_t count) {
  size_t got = 0;
  while (got < count) {
    ssize_t n = read(fd, p + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Asks for 2 MiB pages for the aligned inside of a large buffer that is
// about to be filled, so that the kernel maps fresh memory with a few
// hundred page faults instead of one for every 4 KiB, which costs more than
// the read itself. Only advice: where it is not taken nothing changes.
void AdviseHugePages(char* p, size_t size) {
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

// The whole file, or false on a read error.
bool ReadAll(int fd, std::string& content) {
  struct stat info;
  size_t expected = 0;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    // Checked before it is narrowed, where size_t is smaller than off_t.
    if (static_cast<uintmax_t>(info.st_size) > multab_internal::MaxStringSize()) {
      throw std::length_error("LOADFILE$: file too large for a string");
    }
    expected = static_cast<size_t>(info.st_size);
  }
  // A regular file comes in one read of its known size, with one byte more
  // reserved for the line feed that may be added; anything else, and a file
  // that has grown since fstat, in blocks until its end.
  content.reserve(multab_internal::CheckedSum(expected, 1, "LOADFILE$"));
  AdviseHugePages(content.data(), content.capacity());
  bool failed = false;
  auto read_into = [&](char* p, size_t count) {
    ssize_t n = ReadFully(fd, p, count);
    failed = n < 0;
    return n < 0 ? size_t{0} : static_cast<size_t>(n);
  };
  if (expected > 0) {
    size_t got = 0;
    AppendUninitialized(content, expected, [&](char* p) { return got = read_into(p, expected); });
    if (failed) return false;
    if (got < expected) return true;
    // Usually the end: a small read tells, without growing the string.
    char probe[512];
    size_t more = read_into(probe, sizeof probe);
    if (failed) return false;
    if (more == 0) return true;
    content.append(probe, more);
  }
  for (;;) {
    size_t got = 0;
    AppendUninitialized(content, kBlock, [&](char* p) { return got = read_into(p, kBlock); });
    if (failed) return false;
    if (got < kBlock) return true;
  }
}

// Closes the file however reading it ends, a failed allocation included.
struct ClosedAtExit {
  int fd;
  ~ClosedAtExit() {
    if (fd >= 0) close(fd);
  }
};

// Writes all of `text` to `fd`; false on any error, with errno set.
bool WriteAll(int fd, const char* text, size_t size) {
  for (size_t done = 0; done < size;) {
    ssize_t n = write(fd, text + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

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

// Opens `name` for writing, truncating it, and writes the text into it:
// what a FIFO, a device or a terminal needs, and the fallback for a file
// with no room beside it.
bool WriteInPlace(const char* name, const char* text, size_t size) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = false;
  {
    PipeSignalHeld held;
    ok = WriteAll(fd, text, size);
    if (!ok && errno == EPIPE) held.Broken();
  }
  // close reports errors that the file system defers until then.
  if (close(fd) != 0) ok = false;
  return ok;
}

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

enum class Outcome { kDone, kFailed, kInPlace };

// Writes the text into a new file beside the regular file `path` and renames
// it over the old one once it is complete, so that a failed save leaves the
// old file as it was. The new file takes the old one's permission bits and,
// where the process may set them, its owner and group.
Outcome Replace(const std::string& path, const struct stat& old, const char* text, size_t size) {
  // A file that the process may not write stays as it is, as it would
  // when written in place, though the folder may let it be replaced.
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return Outcome::kFailed;
  std::string folder = FolderOf(path);
  // Hidden, and short enough for any name's folder.
  std::string temp = folder + "." + path.substr(folder.size(), 200) + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    // A folder that takes no new file: writing in place is all there is.
    return errno == EACCES || errno == EPERM ? Outcome::kInPlace : Outcome::kFailed;
  }
  bool ok = WriteAll(fd, text, size);
  if (ok && (old.st_uid != geteuid() || old.st_gid != getegid())) {
    (void)!fchown(fd, old.st_uid, old.st_gid);  // may be refused; the save goes on
  }
  ok = ok && fchmod(fd, old.st_mode & 07777) == 0;
  if (close(fd) != 0) ok = false;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return Outcome::kDone;
  unlink(temp.c_str());
  return Outcome::kFailed;
}

// Creates the file `path`, which did not exist, and writes the text into
// it; a failed save removes it again. kInPlace if it appeared meanwhile.
Outcome Create(const std::string& path, const char* text, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? Outcome::kInPlace : Outcome::kFailed;
  bool ok = WriteAll(fd, text, size);
  if (close(fd) != 0) ok = false;
  if (ok) return Outcome::kDone;
  unlink(path.c_str());
  return Outcome::kFailed;
}

// The name as the system takes it: up to its first zero byte.
std::string ZeroTerminated(std::string_view name) {
  return std::string(name.substr(0, name.find('\0')));
}

}  // namespace

std::string LOADFILE$(std::string_view name) {
  std::string content;
  bool ok = false;
  {
    ClosedAtExit file{open(ZeroTerminated(name).c_str(), O_RDONLY | O_CLOEXEC)};
    ok = file.fd >= 0 && ReadAll(file.fd, content);
  }
  if (!ok) {
    PRINT("Error opening file");
    return "ERROR";
  }
  // Every line ends with LF, the last one too.
  if (!content.empty() && content.back() != LF[0]) content += LF;
  return content;
}

// A regular file is replaced by a complete new one; anything else that the
// name leads to (a FIFO, a device, a link of /proc) is written in place.
bool SAVEFILE(std::string_view text, std::string_view name) {
  const std::string terminated = ZeroTerminated(name);
  const char* const file = terminated.c_str();
  std::string path;
  struct stat info;
  if (FollowLinks(file, path)) {
    Outcome outcome = Outcome::kInPlace;
    if (stat(path.c_str(), &info) == 0) {
      if (S_ISREG(info.st_mode)) outcome = Replace(path, info, text.data(), text.size());
    } else if (errno == ENOENT) {
      outcome = Create(path, text.data(), text.size());
    }
    if (outcome != Outcome::kInPlace) return outcome == Outcome::kDone;
  }
  return WriteInPlace(file, text.data(), text.size());
}
