// The decoder server's loop: one request in, one child out, its end back.

#include "server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "decoder.h"

namespace multab_media {
namespace {

using Clock = std::chrono::steady_clock;

// A picture being decoded: its child, and the caller's end of the request.
struct Decode {
  pid_t pid;
  int ending_fd;  // the request's own socket, where the child's end goes
  Clock::time_point deadline;
  bool killed;
};

// A request's three descriptors and ending, or false (and nothing held)
// for anything else; `closed` at the end of the caller's socket.
bool ReceiveRequest(int socket, int fds[3], char ending[kMaxEndingLength + 1], bool& closed) {
  char data[kMaxEndingLength + 1] = {};
  iovec part = {data, sizeof data};
  RequestControl control;
  msghdr message = RequestMessage(&part, &control);
  ssize_t n = recvmsg(socket, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
  closed = n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
  if (n <= 0) return false;
  int got = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      if (got < 3) {
        fds[got++] = fd;
      } else {
        close(fd);
      }
    }
  }
  const bool whole = got == 3 && (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0 &&
                     static_cast<size_t>(n) <= kMaxEndingLength;
  if (!whole) {
    for (int i = 0; i < got; ++i) close(fds[i]);
    return false;
  }
  std::memcpy(ending, data, static_cast<size_t>(n));
  ending[n] = '\0';
  return true;
}

// The child's side of a request: its descriptors in the decoder's places
// (first above them, so that placing one never overwrites another), the
// signals as a fresh process has them; then the decode.
[[noreturn]] void StartChild(const int fds[3], const char* ending, DecodeOne decode) {
  int input = fcntl(fds[0], F_DUPFD, kDecoderReply + 1);
  int reply = fcntl(fds[1], F_DUPFD, kDecoderReply + 1);
  if (input < 0 || reply < 0 || dup2(input, kDecoderInput) != kDecoderInput ||
      dup2(reply, kDecoderReply) != kDecoderReply) {
    _exit(127);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  decode(ending);
  _exit(127);
}

// Sends how the child ended (wait's si_code and si_status) and lets the
// request go.
void Finish(const Decode& decode, const siginfo_t& info) {
  const EndingMessage ended = {info.si_code != CLD_EXITED ? 1 : 0, info.si_status};
  send(decode.ending_fd, &ended, sizeof ended, MSG_NOSIGNAL | MSG_DONTWAIT);
  close(decode.ending_fd);
}

int MillisecondsUntil(Clock::time_point when) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left + 1, 0, 1000));
}

}  // namespace

int Serve(int socket, DecodeOne decode) {
  // Ended children are reaped as the loop sees them, by this process
  // alone: no handler runs.
  sigset_t child_ends;
  sigemptyset(&child_ends);
  sigaddset(&child_ends, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child_ends, nullptr);
  int ends = signalfd(-1, &child_ends, SFD_CLOEXEC | SFD_NONBLOCK);
  if (ends < 0) return 1;
  const pid_t caller = getppid();
  const char ready = kServerReady;
  if (send(socket, &ready, 1, MSG_NOSIGNAL) != 1) return 1;
  std::vector<Decode> decodes;
  bool open = true;
  while (open || !decodes.empty()) {
    std::vector<pollfd> watched = {{socket, static_cast<short>(open ? POLLIN : 0), 0},
                                   {ends, POLLIN, 0}};
    Clock::time_point next = Clock::now() + std::chrono::seconds(1);
    for (const Decode& d : decodes) {
      watched.push_back({d.killed ? -1 : d.ending_fd, POLLIN, 0});
      if (!d.killed) next = std::min(next, d.deadline);
    }
    int n = poll(watched.data(), watched.size(), MillisecondsUntil(next));
    if (n < 0 && errno != EINTR) return 1;
    // A caller that ended while a forked copy of it holds the socket.
    if (getppid() != caller) open = false;
    for (size_t i = 0; i < decodes.size(); ++i) {
      Decode& d = decodes[i];
      // The caller asks for the end (its side shut), or has gone; or it is
      // late.
      const bool asked = watched[i + 2].revents != 0;
      if (!d.killed && (asked || Clock::now() >= d.deadline)) {
        kill(d.pid, SIGKILL);  // not reaped yet: still this child's id
        d.killed = true;
      }
    }
    if (watched[1].revents != 0) {
      signalfd_siginfo drained;
      while (read(ends, &drained, sizeof drained) > 0) {
      }
      siginfo_t info = {};
      while (waitid(P_ALL, 0, &info, WEXITED | WNOHANG) == 0 && info.si_pid != 0) {
        auto it = std::find_if(decodes.begin(), decodes.end(),
                               [&info](const Decode& d) { return d.pid == info.si_pid; });
        if (it != decodes.end()) {
          Finish(*it, info);
          decodes.erase(it);
        }
        info = {};
      }
    }
    if (open && watched[0].revents != 0) {
      int fds[3] = {-1, -1, -1};
      char ending[kMaxEndingLength + 1] = {};
      bool closed = false;
      const bool received = ReceiveRequest(socket, fds, ending, closed);
      open = !closed;
      if (!received) continue;
      pid_t pid = fork();
      if (pid == 0) StartChild(fds, ending, decode);
      close(fds[0]);
      close(fds[1]);
      if (pid < 0) {
        const EndingMessage failed = {0, 127};
        send(fds[2], &failed, sizeof failed, MSG_NOSIGNAL | MSG_DONTWAIT);
        close(fds[2]);
        continue;
      }
      decodes.push_back({pid, fds[2], Clock::now() + std::chrono::seconds(kDecodeSeconds), false});
    }
  }
  return 0;
}

}  // namespace multab_media
