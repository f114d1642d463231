// The tests' build of the decoder program: a picture whose bytes are
// "misbehave " and an action does that, as a decoder taken over by a
// picture might, before its sandbox ("descriptors": it answers with the
// descriptors it holds; "answer twice", "answer half": a picture's reply
// twice, or its first half) or in it (each other action, after which it
// answers that the sandbox let it through). Never built into what is
// installed.

#include <SDL.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "decoder.h"
#include "picture_reply.h"

namespace {

// Each descriptor below 64 that is open, with what it names: "0:/dev/null".
std::string Descriptors() {
  std::string held;
  for (int fd = 0; fd < 64; ++fd) {
    if (fcntl(fd, F_GETFD) < 0) continue;
    char target[PATH_MAX] = {};
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    held += (held.empty() ? "" : " ") + std::to_string(fd) + ":" +
            (n > 0 ? std::string(target, static_cast<size_t>(n)).substr(0, 5) == "pipe:"
                         ? std::string("pipe")
                         : std::string(target, static_cast<size_t>(n))
                   : std::string("?"));
  }
  return held;
}

// A picture of one pixel, as SDL_image might make one.
SDL_Surface* OnePixel() {
  return SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0);
}

// The reply for a picture, twice; or its first half, as a decoder that
// ends partway would leave it. Then a clean exit.
[[noreturn]] void AnswerTwice() {
  SDL_Surface* image = OnePixel();
  multab_media::SendReply(multab_media::kDecoderReply, image);
  multab_media::SendReply(multab_media::kDecoderReply, image);
  _exit(0);
}
[[noreturn]] void AnswerHalf() {
  int whole = memfd_create("reply", 0);
  multab_media::SendReply(whole, OnePixel());
  char bytes[4096];
  ssize_t n = pread(whole, bytes, sizeof bytes, 0);
  [[maybe_unused]] const ssize_t written =
      write(multab_media::kDecoderReply, bytes, n > 0 ? static_cast<size_t>(n) / 2 : 0);
  _exit(0);
}

[[noreturn]] void Answer(const std::string& text) {
  SDL_SetError("%s", text.c_str());
  multab_media::SendReply(multab_media::kDecoderReply, nullptr);
  _exit(0);
}

}  // namespace

void Misbehave(const std::string& bytes, bool sandboxed) {
  const std::string prefix = "misbehave ";
  if (bytes.rfind(prefix, 0) != 0) return;
  std::string action = bytes.substr(prefix.size());
  if (!sandboxed) {
    if (action == "descriptors") Answer(Descriptors());
    if (action == "answer twice") AnswerTwice();
    if (action == "answer half") AnswerHalf();
    return;
  }
  if (action == "open") {
    open("/etc/passwd", O_RDONLY);
  } else if (action == "connect") {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(80);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } else if (action == "exec") {
    execl("/bin/true", "true", static_cast<char*>(nullptr));
  } else if (action == "write to standard output") {
    // What it returns does not matter: the sandbox is to end the process.
    [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, "x", 1);
  } else if (action == "write to a descriptor not given") {
    [[maybe_unused]] const ssize_t written = write(multab_media::kDecoderReply + 1, "x", 1);
  } else if (action == "map executable memory") {
    mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  } else if (action == "fork") {
    fork();
  } else {
    return;
  }
  Answer("the sandbox let it through");
}
