// Writing in place on POSIX systems, and the rule for when a save does: a
// replace that can't keep what the file is would change more than its text,
// so the text goes into the file itself, as a plain write puts it, but
// with the room for a longer text taken first. That is where the name
// leads to
//   - no regular file (a FIFO, a device, a terminal, a file of /proc),
//     or a file reached through /proc's links to open files;
//   - a file with more than one name, which a replace would split in two;
//   - a file whose entry can't be found (no /proc to tell it);
// and where the replace finds (replace_posix.cpp)
//   - a folder whose entries stay (chattr +a, +i), or one that takes no new
//     file or refuses the rename (a sticky folder, a mount point);
//   - an owner, a group, an extended attribute (the ACL) or a flag that the
//     new file can't be given.

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "file.h"
#include "linux.h"
#include "posix.h"

// Emscripten's C library declares the signal calls but has no signals to
// hold.
#if defined(SIGPIPE) && !defined(__EMSCRIPTEN__)
#define MULTAB_HOLD_SIGPIPE 1
#else
#define MULTAB_HOLD_SIGPIPE 0
#endif

namespace multab_io {

namespace {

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

// Writes the text over a regular file of `old_size` bytes. The room for it
// is taken before the first old byte is written over, so that a full disk
// or a quota leaves the old text whole: reserved where the file system
// can, else by writing the part past the old end first. Only then is the
// old text written over and the file cut to the new length.
bool WriteRegularInPlace(int fd, std::string_view text, off_t old_size) {
  const size_t size = text.size(), old = static_cast<size_t>(old_size);
  size_t before_room = size;  // how much of the text is still to be written at 0
  if (size > 0 && ReserveRoom(fd, size) != 0) {
    if (InPlaceUnless(errno) == Result::kFailed) return false;
    if (size > old) {
      if (!WriteAllAt(fd, text.data() + old, size - old, old_size)) {
        // What part of it went in goes again: the old text is as it was.
        static_cast<void>(ftruncate(fd, old_size) == 0);
        return false;
      }
      before_room = old;
    }
  }
  return WriteAllAt(fd, text.data(), before_room, 0) &&
         ftruncate(fd, static_cast<off_t>(size)) == 0;
}

}  // namespace

bool Replaceable(const struct stat& file) { return S_ISREG(file.st_mode) && file.st_nlink == 1; }

Result InPlaceUnless(int error) {
  // No room, a failing disk, no memory or descriptors: a write into the file
  // would fail too, so the save fails and the old file stays.
  const bool write_fails_too = error == ENOSPC || error == EDQUOT || error == EIO ||
                               error == ENOMEM || error == EMFILE || error == ENFILE ||
                               error == EFBIG;
  return write_fails_too ? Result::kFailed : Result::kInPlace;
}

bool WriteInPlace(Target& target, std::string_view text) {
  if (!target.file.is_open()) {
    // No file yet, and none could be made beside it: made as a plain write
    // makes it, at the entry that the name's links lead to.
    target.file = FileOf(OpenRetrying(Descriptor(target.folder), target.entry.c_str(),
                                      O_WRONLY | O_CREAT | O_NOFOLLOW));
    if (!target.file.is_open()) return false;
  }
  const int fd = Descriptor(target.file);
  struct stat info;
  bool ok = false;
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  // An empty file has no old text to keep (nor, as the files of /proc, any
  // place to seek to).
  if (regular && info.st_size > 0) {
    ok = WriteRegularInPlace(fd, text, info.st_size);
  } else {
    PipeSignalHeld held;
    ok = WriteAll(fd, text.data(), text.size());
    if (!ok && errno == EPIPE) held.Broken();
  }
  // A file whose last name went meanwhile took the text where no name leads.
  if (regular) ok = ok && fstat(fd, &info) == 0 && info.st_nlink > 0;
  // Close reports errors that the file system defers until then.
  return target.file.Close() && ok;
}

}  // namespace multab_io
