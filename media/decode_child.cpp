// Decoding a picture in a child process: the decoder program
// (decoder/decoder.h), opened once where no other user could have put it,
// is started afresh for each picture from that very file (vfork, then
// fexecve), so that it holds none of the caller's memory, no descriptor but
// its own three on /dev/null, the picture's and the reply's, and none of the
// caller's locks; no fork handler of the caller runs, and the start costs
// the same in a caller of any size. SDL_image's readers run there, within
// limits of time and memory and a system-call filter, where a crash, a hang,
// a runaway allocation or a reader taken over ends the child alone; the
// pixels come back through a pipe, and the caller checks every field of
// them (picture_reply.h).
//
// The caller is never stalled past the deadline. It reads the reply's own
// length and no more: a fork in another thread of the caller copies the
// pipe's writing end and may keep it open, so the end of the pipe may never
// come. It watches the decoder itself for its end, by a pidfd where the
// kernel has them (Linux 5.3), so that no signal it sends can reach another
// process that took a reaped decoder's id; elsewhere by its process id,
// looked at every few milliseconds. The caller's SIGCHLD handler, if it has
// one, sees the child end; one that reaps every child leaves the pipe to
// tell whether the picture came whole.

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "decode_picture.h"
#include "decoder/decoder.h"
#include "picture_reply.h"
#include "trusted_file.h"
#include "whole_error.h"

extern char** environ;

namespace multab_media {
namespace {

using Clock = std::chrono::steady_clock;

// The pidfd calls by number: glibc 2.36's <sys/pidfd.h> declares them
// without C linkage for C++.
int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
void PidfdKill(int pidfd) { syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0); }

// How the decoder ended, as waitid tells it.
struct Ending {
  bool by_signal;
  int value;  // the exit status, or the signal
};

// The decoder's process from its start to its reaping: held by a pidfd
// where the kernel has them, else by its id.
class DecoderProcess {
 public:
  DecoderProcess(pid_t pid, Clock::time_point deadline)
      : pid_(pid), pidfd_(PidfdOpen(pid)), deadline_(deadline) {}
  DecoderProcess(const DecoderProcess&) = delete;
  DecoderProcess& operator=(const DecoderProcess&) = delete;
  ~DecoderProcess() {
    if (pidfd_ >= 0) close(pidfd_);
  }

  enum class Event { kReadable, kEnded, kLate, kFailed };

  // Waits until `fd` can be read (or its writers are gone), the decoder
  // has ended, or the deadline has passed; bytes already sent come first.
  Event Wait(int fd) const {
    for (;;) {
      int left = MillisecondsLeft();
      if (left <= 0) return Event::kLate;
      pollfd ready[2] = {{fd, POLLIN, 0}, {pidfd_, POLLIN, 0}};
      const bool by_pidfd = pidfd_ >= 0;
      int n = poll(ready, by_pidfd ? 2 : 1, by_pidfd ? left : std::min(left, kLookMilliseconds));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Event::kFailed;
      if (ready[0].revents != 0) return Event::kReadable;
      if (by_pidfd ? ready[1].revents != 0 : HasEnded()) return Event::kEnded;
    }
  }

  // Ends the decoder now. By its id, only while it is there to be reaped:
  // a SIGCHLD handler's reap between the look and the kill is the one case
  // where the id could be another's, and only where there is no pidfd.
  void Kill() const {
    if (pidfd_ >= 0) {
      PidfdKill(pidfd_);
    } else if (!HasEnded()) {
      kill(pid_, SIGKILL);
    }
  }

  // How the decoder ended, waiting for it until the deadline and then
  // ending it; nullopt where another waiter (or SIGCHLD ignored) has reaped
  // it already.
  std::optional<Ending> Reap() const {
    bool killed = false;
    // Without a pidfd, a child that has sent its reply is ending: look
    // again soon, then less often.
    useconds_t pause = 50;
    for (;;) {
      siginfo_t info = {};
      int done = pidfd_ >= 0 ? waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG)
                             : waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG);
      if (done != 0 && errno == EINTR) continue;
      if (done != 0) return std::nullopt;
      if (info.si_pid != 0) return Ending{info.si_code != CLD_EXITED, info.si_status};
      if (!killed && MillisecondsLeft() <= 0) {
        Kill();
        killed = true;
      } else if (pidfd_ >= 0) {
        pollfd ended = {pidfd_, POLLIN, 0};
        poll(&ended, 1, killed ? -1 : MillisecondsLeft());
      } else {
        usleep(pause);
        pause = std::min<useconds_t>(pause * 2, 2000);
      }
    }
  }

 private:
  // How often the decoder is looked at where there is no pidfd to wait on.
  static constexpr int kLookMilliseconds = 5;

  int MillisecondsLeft() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    return static_cast<int>(std::max<Clock::rep>(left.count(), 0));
  }
  // Whether the decoder has ended (or is reaped), leaving it to be reaped.
  bool HasEnded() const {
    siginfo_t info = {};
    int done = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    return done != 0 || info.si_pid != 0;
  }

  pid_t pid_;
  int pidfd_;
  Clock::time_point deadline_;
};

// The caller's end of the pipe, read while the decoder runs.
class ReplyChannel {
 public:
  ReplyChannel(int fd, const DecoderProcess& decoder) : fd_(fd), decoder_(decoder) {}

  // Exactly `size` bytes; false at the end of the pipe or of the decoder,
  // on an error, or past the deadline.
  bool Read(void* out, size_t size) {
    char* at = static_cast<char*>(out);
    while (size > 0) {
      if (!WaitForBytes()) {
        broken_ = broken_ || ended_;
        return false;
      }
      ssize_t n = read(fd_, at, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        broken_ = true;
        return false;
      }
      at += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  // Whether no byte follows what was read: the pipe has no more by the
  // time the decoder has ended (or all its writers have closed it).
  bool NothingAfter() {
    char extra = 0;
    ssize_t n = -1;
    do {
      if (!WaitForBytes()) return ended_;
      n = read(fd_, &extra, 1);
    } while (n < 0 && errno == EINTR);
    if (n < 0) broken_ = true;
    return n == 0;
  }
  bool late() const { return late_; }
  bool broken() const { return broken_ || late_; }

 private:
  // False where no byte is there to read: the decoder ended with none left
  // in the pipe (ended_), the wait failed, or the deadline passed.
  bool WaitForBytes() {
    switch (decoder_.Wait(fd_)) {
      case DecoderProcess::Event::kReadable: return true;
      case DecoderProcess::Event::kEnded: {
        // Everything it wrote is in the pipe now.
        pollfd ready = {fd_, POLLIN, 0};
        if (poll(&ready, 1, 0) > 0) return true;
        ended_ = true;
        return false;
      }
      case DecoderProcess::Event::kLate: late_ = true; return false;
      case DecoderProcess::Event::kFailed: break;
    }
    broken_ = true;
    return false;
  }

  int fd_;
  const DecoderProcess& decoder_;
  bool late_ = false;
  bool broken_ = false;
  bool ended_ = false;  // with no byte left in the pipe
};

// Why the child ended without a whole picture, as SDL's error.
void SetWhyNoPicture(const ReplyChannel& channel, std::optional<Ending> ending) {
  const bool by_signal = ending && ending->by_signal;
  if (channel.late()) {
    SDL_SetError("SDL_image took more than %d seconds over it", kDecodeSeconds);
  } else if (by_signal && ending->value == SIGXCPU) {
    SDL_SetError("SDL_image took more than %d seconds of processor time over it",
                 kDecoderProcessorSeconds);
  } else if (by_signal && ending->value == SIGSYS) {
    SDL_SetError("the decoder was ended for a system call that its sandbox does not allow");
  } else if (by_signal) {
    SDL_SetError("SDL_image crashed on it (signal %d, %s)", ending->value,
                 strsignal(ending->value));
  } else if (ending && ending->value != 0) {
    SDL_SetError("the decoder ended with status %d", ending->value);
  } else {
    SDL_SetError("the decoder ended before the whole picture came");
  }
}

// A descriptor above the decoder's five, so that placing the decoder's own
// never overwrites it; or -1.
int AboveTheDecoders(int fd) {
  if (fd < 0) return -1;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, kDecoderReply + 1);
  close(fd);
  return moved;
}

// A sealed file in memory that holds `bytes`, or -1 with errno set.
int MemoryFileOf(std::string_view bytes) {
  int fd = AboveTheDecoders(memfd_create("multab-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (fd < 0) return -1;
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : ENOSPC;
      close(fd);
      errno = error;
      return -1;
    }
    at += n;
    left -= static_cast<size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return fd;
}

// Starts the decoder program open as `decoder` on the picture in `input`,
// its reply to `reply`; the child's id, or -1 with errno set. The child
// shares this memory until its exec, and calls nothing there but system
// calls.
pid_t StartDecoder(int decoder, const char* file, int input, int reply) {
  const char* ending = std::strrchr(file, '.');
  std::string argument = ending == nullptr ? "" : ending + 1;
  char name[] = "multab-decoder";
  char* arguments[] = {name, argument.data(), nullptr};
  // No handler of the caller's may run in the child while it shares this
  // memory: every signal is blocked across the vfork, and the child sets
  // each to its default (the caller's ignored SIGPIPE or blocked SIGXCPU
  // would change how the decoder ends) before it unblocks them.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  volatile int start_error = 0;
  pid_t pid = vfork();  // NOLINT(clang-analyzer-security.insecureAPI.vfork): as posix_spawn does
  // What the child does is what posix_spawn does in its own child: system
  // calls alone, then the exec or _exit.
  // NOLINTBEGIN(clang-analyzer-unix.Vfork)
  if (pid == 0) {
    struct sigaction by_default = {};
    by_default.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &by_default, nullptr);
    // Descriptors 3 and 4 taken first, so that /dev/null goes to 0 to 2
    // where the caller has closed them, or above the decoder's.
    bool placed =
        dup2(input, kDecoderInput) == kDecoderInput && dup2(reply, kDecoderReply) == kDecoderReply;
    int null = placed ? open("/dev/null", O_RDWR) : -1;
    for (int fd = STDIN_FILENO; null >= 0 && fd <= STDERR_FILENO; ++fd) {
      if (null != fd && dup2(null, fd) != fd) placed = false;
    }
    if (null > STDERR_FILENO) close(null);
    if (placed && null >= 0) {
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      fexecve(decoder, arguments, environ);
    }
    start_error = errno;
    _exit(127);
  }
  // NOLINTEND(clang-analyzer-unix.Vfork)
  int error = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid > 0 && start_error != 0) {
    error = start_error;
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  errno = error;
  return pid;
}

// The picture decoded by the decoder program open as `decoder`.
SDL_Surface* DecodeWith(int decoder, std::string_view bytes, const char* file) {
  int input = MemoryFileOf(bytes);
  int reply_pipe[2] = {-1, -1};
  if (input < 0 || pipe2(reply_pipe, O_CLOEXEC) != 0) {
    SDL_SetError("can't hand the picture to its decoder: %s", std::strerror(errno));
    if (input >= 0) close(input);
    return nullptr;
  }
  int reply_writer = AboveTheDecoders(reply_pipe[1]);
  pid_t pid = reply_writer < 0 ? -1 : StartDecoder(decoder, file, input, reply_writer);
  int error = errno;
  close(input);
  if (reply_writer >= 0) close(reply_writer);
  if (pid < 0) {
    close(reply_pipe[0]);
    SDL_SetError("can't start the decoder: %s", std::strerror(error));
    return nullptr;
  }
  const DecoderProcess process(pid, Clock::now() + std::chrono::seconds(kDecodeSeconds));
  ReplyChannel channel(reply_pipe[0], process);
  SDL_Surface* image =
      ReadReply([&channel](void* to, size_t size) { return channel.Read(to, size); });
  const bool nothing_after = image == nullptr || channel.NothingAfter();
  close(reply_pipe[0]);
  // Late, sending more, or refused (or an error text): nothing more is
  // wanted of it. One whose pipe broke is ending, and says how.
  if (channel.late() || !nothing_after || (image == nullptr && !channel.broken())) process.Kill();
  const std::optional<Ending> ending = process.Reap();
  const bool exited_cleanly = !ending || (!ending->by_signal && ending->value == 0);
  if (image != nullptr && nothing_after && exited_cleanly) return image;
  if (image != nullptr) SDL_FreeSurface(image);
  if (image != nullptr && !channel.broken()) {
    SDL_SetError("the decoder sent more than the picture");
  } else if (image != nullptr || channel.broken()) {
    SetWhyNoPicture(channel, ending);
  }
  return nullptr;
}

// The picture decoded by the decoder `opened`, or null with why it was
// not taken.
SDL_Surface* DecodeWithOpened(const multab_trust::TrustedFile& opened, std::string_view bytes,
                              const char* file) {
  if (opened.fd < 0) {
    SetWholeError(opened.refusal);
    return nullptr;
  }
  // Above the decoder's five, which the child's own would overwrite.
  int program = fcntl(opened.fd, F_DUPFD_CLOEXEC, kDecoderReply + 1);
  close(opened.fd);
  if (program < 0) {
    SDL_SetError("can't start the decoder: %s", std::strerror(errno));
    return nullptr;
  }
  SDL_Surface* image = DecodeWith(program, bytes, file);
  close(program);
  return image;
}

}  // namespace

SDL_Surface* DecodePicture(std::string_view bytes, const char* file) {
  return DecodeWithOpened(OpenDecoder(), bytes, file);
}

SDL_Surface* DecodePictureWith(const char* decoder, std::string_view bytes, const char* file) {
  multab_trust::TrustedFile opened =
      multab_trust::OpenTrusted(decoder, multab_trust::Links::kRefuse);
  if (opened.fd < 0) opened.refusal = std::string(decoder) + ": " + opened.refusal;
  return DecodeWithOpened(opened, bytes, file);
}

}  // namespace multab_media
