// Decoding a picture in a child process: the decoder program
// (decoder/decoder.h), opened where no other user could have put it and
// judged at each load, is started from that very file (vfork, then
// fexecve) once for this process, as a server that holds none of the
// caller's memory, no descriptor but its own three on /dev/null and its
// socket, and none of the caller's locks; no fork handler of the caller
// runs. For each picture it forks a fresh child, which gives up its rights,
// lowers its limits and enters its system-call filter before it reads a
// byte: SDL_image's readers run there, where a crash, a hang, a runaway
// allocation or a reader taken over ends that child alone; the pixels come
// back through a pipe, and the caller checks every field of them
// (picture_reply.h). The server has SDL_image's libraries loaded already,
// so that a load after the first costs a fork of a small process.
//
// The caller is never stalled past the deadline. It reads the reply's own
// length and no more: a fork in another thread of the caller copies the
// pipe's writing end and may keep it open, so the end of the pipe may never
// come. How the child ended comes on the request's own socket from the
// server, the child's parent, which alone reaps it and kills it (at the
// deadline, or when the caller asks), so that no signal can reach another
// process that took a reaped child's id. A server that is gone, or that
// breaks off a request, is replaced at the next load; a load never decodes
// without one.

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
#include <utility>
#include <vector>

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

// How a picture's child ended, as waitid told the server.
struct Ending {
  bool by_signal;
  int value;  // the exit status, or the signal
};

// A picture's child, seen through its request's socket: the server sends
// how it ended there, and ends it when asked.
class DecoderProcess {
 public:
  DecoderProcess(int ending_fd, Clock::time_point deadline)
      : ending_fd_(ending_fd), deadline_(deadline) {}
  DecoderProcess(const DecoderProcess&) = delete;
  DecoderProcess& operator=(const DecoderProcess&) = delete;

  enum class Event { kReadable, kEnded, kLate, kFailed };

  // Waits until `fd` can be read (or its writers are gone), the child has
  // ended, or the deadline has passed; bytes already sent come first.
  Event Wait(int fd) const {
    for (;;) {
      int left = MillisecondsLeft();
      if (left <= 0) return Event::kLate;
      pollfd ready[2] = {{fd, POLLIN, 0}, {ending_fd_, POLLIN, 0}};
      int n = poll(ready, 2, left);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Event::kFailed;
      if (ready[0].revents != 0) return Event::kReadable;
      if (ready[1].revents != 0) return Event::kEnded;
    }
  }

  // Has the server end the child now: the request's socket shut for
  // writing, which the server sees, leaving how it ended to come.
  void Kill() const { shutdown(ending_fd_, SHUT_WR); }

  // How the child ended, waiting until the deadline and then ending it;
  // nullopt where the server said nothing (it is gone or broken).
  std::optional<Ending> Reap() const {
    bool killed = false;
    for (;;) {
      int left = killed ? static_cast<int>(kServerGrace.count()) : MillisecondsLeft();
      pollfd ended = {ending_fd_, POLLIN, 0};
      int n = left <= 0 ? 0 : poll(&ended, 1, left);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) break;
      if (killed || n < 0) return std::nullopt;
      Kill();
      killed = true;
    }
    EndingMessage message = {};
    ssize_t n = recv(ending_fd_, &message, sizeof message, MSG_DONTWAIT);
    if (n != static_cast<ssize_t>(sizeof message)) return std::nullopt;
    return Ending{message.by_signal != 0, message.value};
  }

 private:
  // How long a server takes at most to end a child and say so.
  static constexpr std::chrono::milliseconds kServerGrace{250};

  int MillisecondsLeft() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    return static_cast<int>(std::max<Clock::rep>(left.count(), 0));
  }

  int ending_fd_;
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

// A sealed file in memory that holds `bytes`, or -1 with errno set.
int MemoryFileOf(std::string_view bytes) {
  int fd = memfd_create("multab-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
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

// Starts the decoder program open as `decoder` as a server on `socket`;
// the child's id, or -1 with errno set. The child shares this memory until
// its exec, and calls nothing there but system calls.
pid_t StartServer(int decoder, int socket) {
  char name[] = "multab-decoder";
  char serve[sizeof kServeArgument];
  std::memcpy(serve, kServeArgument, sizeof serve);
  char* arguments[] = {name, serve, nullptr};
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
    // The socket's place taken first, so that /dev/null goes to 0 to 2
    // where the caller has closed them, or above it.
    bool placed = dup2(socket, kDecoderServerSocket) == kDecoderServerSocket;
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

// Which file a server was started from.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed = {};
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

FileIdentity IdentityOf(int fd) {
  struct stat info = {};
  if (fstat(fd, &info) != 0) return {};
  return {info.st_dev, info.st_ino, info.st_ctim};
}

// This process's decoder server, if it has one. A fork of the process
// starts with none: the copy of the parent's socket is closed in it.
struct Server {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  int socket = -1;
  pid_t pid = -1;
  int pidfd = -1;
  FileIdentity file;
  unsigned started = 0;  // how many servers were started, this one's number
  // Servers let go, reaped at later loads once they have ended.
  std::vector<std::pair<pid_t, int>> ending;
};

Server& TheServer() {
  static Server* server = [] {
    auto* made = new Server;
    pthread_atfork(nullptr, nullptr, [] {
      Server& copied = TheServer();
      pthread_mutex_init(&copied.lock, nullptr);
      if (copied.socket >= 0) close(copied.socket);
      if (copied.pidfd >= 0) close(copied.pidfd);
      for (auto& [pid, pidfd] : copied.ending) {
        if (pidfd >= 0) close(pidfd);
      }
      copied.socket = copied.pidfd = copied.pid = -1;
      copied.ending.clear();
    });
    return made;
  }();
  return *server;
}

// Reaps the servers let go that have ended; by the pidfd where there is
// one, so that no other process's id is ever waited on.
void ReapEnded(Server& server) {
  auto& ending = server.ending;
  ending.erase(std::remove_if(ending.begin(), ending.end(),
                              [](const std::pair<pid_t, int>& one) {
                                siginfo_t info = {};
                                int done = one.second >= 0
                                               ? waitid(P_PIDFD, static_cast<id_t>(one.second),
                                                        &info, WEXITED | WNOHANG)
                                               : waitid(P_PID, static_cast<id_t>(one.first), &info,
                                                        WEXITED | WNOHANG);
                                if (done == 0 && info.si_pid == 0) return false;
                                if (one.second >= 0) close(one.second);
                                return true;
                              }),
               ending.end());
}

// Lets the server go: it ends when it sees its socket closed, after the
// pictures it is decoding; `kill_it` where it is broken.
void LetGo(Server& server, bool kill_it) {
  if (server.socket < 0) return;
  close(server.socket);
  if (kill_it && server.pidfd >= 0) PidfdKill(server.pidfd);
  server.ending.emplace_back(server.pid, server.pidfd);
  server.socket = server.pidfd = server.pid = -1;
}

// Starts a server from `decoder`, which is `file`: true once it says it is
// ready, else false with the reason as SDL's error.
bool StartServerFrom(Server& server, int decoder, const FileIdentity& file) {
  int ends[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    SDL_SetError("can't start the decoder: %s", std::strerror(errno));
    return false;
  }
  // Above the server's socket, which its own place would overwrite.
  int theirs = fcntl(ends[1], F_DUPFD_CLOEXEC, kDecoderServerSocket + 1);
  close(ends[1]);
  pid_t pid = theirs < 0 ? -1 : StartServer(decoder, theirs);
  int error = errno;
  if (theirs >= 0) close(theirs);
  if (pid < 0) {
    close(ends[0]);
    SDL_SetError("can't start the decoder: %s", std::strerror(error));
    return false;
  }
  server.socket = ends[0];
  server.pid = pid;
  server.pidfd = PidfdOpen(pid);
  server.file = file;
  ++server.started;
  char said[kMaxReplyErrorLength + 1] = {};
  pollfd ready = {server.socket, POLLIN, 0};
  int n = 0;
  do {
    n = poll(&ready, 1, kDecodeSeconds * 1000);
  } while (n < 0 && errno == EINTR);
  ssize_t got = n > 0 ? recv(server.socket, said, sizeof said - 1, MSG_DONTWAIT) : -1;
  if (got == 1 && said[0] == kServerReady) return true;
  if (got > 0) {
    SDL_SetError("%s", said);
  } else {
    SDL_SetError("the decoder did not start as a server");
  }
  LetGo(server, true);
  return false;
}

// Sends one request: the picture, the reply's writing end and the
// request's socket, with the name's ending. False with errno set.
bool SendRequest(int socket, const char* file, const int fds[3]) {
  const char* dot = std::strrchr(file, '.');
  std::string ending = dot == nullptr ? "" : dot + 1;
  // A longer ending picks no reader: none is asked for.
  if (ending.size() > kMaxEndingLength) ending.clear();
  char none = 0;
  iovec part = {ending.empty() ? &none : ending.data(), ending.size()};
  RequestControl control;
  msghdr message = RequestMessage(&part, &control);
  cmsghdr* rights = CMSG_FIRSTHDR(&message);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(3 * sizeof(int));
  std::memcpy(CMSG_DATA(rights), fds, 3 * sizeof(int));
  for (;;) {
    ssize_t n = sendmsg(socket, &message, MSG_NOSIGNAL);
    if (n >= 0) return true;
    if (errno != EINTR) return false;
  }
}

// Hands the picture's request to the server of `decoder` (`file`),
// starting one where there is none, or where it is gone or another file;
// the number of the server that took it, or 0 with the reason as SDL's
// error.
unsigned Request(int decoder, const FileIdentity& file, const char* name, const int fds[3]) {
  Server& server = TheServer();
  pthread_mutex_lock(&server.lock);
  ReapEnded(server);
  if (server.socket >= 0 && !(server.file == file)) LetGo(server, false);
  unsigned taken = 0;
  // Twice: a server gone since the last load is replaced.
  for (int attempt = 0; attempt < 2 && taken == 0; ++attempt) {
    if (server.socket < 0 && !StartServerFrom(server, decoder, file)) break;
    if (SendRequest(server.socket, name, fds)) {
      taken = server.started;
    } else {
      SDL_SetError("can't hand the picture to its decoder: %s", std::strerror(errno));
      LetGo(server, true);
    }
  }
  pthread_mutex_unlock(&server.lock);
  return taken;
}

// The server numbered `started` is to serve no more: it is let go (and
// killed, where it is broken), where it is still the one.
void Broken(unsigned started, bool kill_it) {
  Server& server = TheServer();
  pthread_mutex_lock(&server.lock);
  if (server.started == started) LetGo(server, kill_it);
  pthread_mutex_unlock(&server.lock);
}

// The picture decoded by the decoder program open as `decoder`.
SDL_Surface* DecodeWith(int decoder, std::string_view bytes, const char* file) {
  int input = MemoryFileOf(bytes);
  int reply_pipe[2] = {-1, -1};
  int request[2] = {-1, -1};
  if (input < 0 || pipe2(reply_pipe, O_CLOEXEC) != 0 ||
      socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, request) != 0) {
    SDL_SetError("can't hand the picture to its decoder: %s", std::strerror(errno));
    for (int fd : {input, reply_pipe[0], reply_pipe[1]}) {
      if (fd >= 0) close(fd);
    }
    return nullptr;
  }
  const int given[3] = {input, reply_pipe[1], request[1]};
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kDecodeSeconds);
  const unsigned server = Request(decoder, IdentityOf(decoder), file, given);
  for (int fd : given) close(fd);
  if (server == 0) {
    close(reply_pipe[0]);
    close(request[0]);
    return nullptr;
  }
  const DecoderProcess process(request[0], deadline);
  ReplyChannel channel(reply_pipe[0], process);
  SDL_Surface* image =
      ReadReply([&channel](void* to, size_t size) { return channel.Read(to, size); });
  const bool nothing_after = image == nullptr || channel.NothingAfter();
  close(reply_pipe[0]);
  // Late, sending more, or refused (or an error text): nothing more is
  // wanted of it. One whose pipe broke is ending, and says how.
  if (channel.late() || !nothing_after || (image == nullptr && !channel.broken())) process.Kill();
  const std::optional<Ending> ending = process.Reap();
  close(request[0]);
  // A server that said nothing is broken. After a child that a signal
  // ended (a crash, the filter, a limit, the deadline), the next picture
  // goes to a new server, so that no picture meets the layout of memory
  // that another one may have probed by crashing.
  if (!ending || ending->by_signal) Broken(server, !ending);
  const bool exited_cleanly = ending && !ending->by_signal && ending->value == 0;
  if (image != nullptr && nothing_after && exited_cleanly) return image;
  if (image != nullptr) SDL_FreeSurface(image);
  if (!ending && !channel.late()) {
    SDL_SetError("the decoder's server ended without saying how the picture's decoder ended");
  } else if (image != nullptr && !channel.broken()) {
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
  // Above the server's socket, which the child's own would overwrite.
  int program = fcntl(opened.fd, F_DUPFD_CLOEXEC, kDecoderServerSocket + 1);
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
