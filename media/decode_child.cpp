// Decoding a picture in a child process: SDL_image's readers run where a
// crash, a hang or a runaway allocation ends the child alone, within limits
// of time and memory, and the pixels come back through a pipe.
//
// The child is a fork of the caller without exec: it decodes the bytes that
// the caller has read already, with the SDL_image that the caller links.
// Only the calling thread lives on in it. glibc keeps malloc usable after a
// fork, but a lock that another of the caller's threads held at that moment
// in SDL or an image library stays held in the child, which may then stall:
// the deadline ends it, and the picture is reported missing. The caller is
// never stalled; the caller's SIGCHLD handler, if it has one, sees the child
// end, and one that reaps every child leaves the pipe to tell whether the
// picture came whole.
//
// The child resets every signal handler first (SDL's parachute would shut
// SDL down from the child, over the caller's X connection), writes nothing
// to the caller's terminal, calls nothing of SDL's video, and ends with
// _exit, so that no atexit handler runs and no stdio buffer of the caller's
// is written twice.

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "decode_picture.h"
#include "picture_size.h"

namespace multab_media {
namespace {

using Clock = std::chrono::steady_clock;

// The child's time by the wall clock, which the caller enforces, and by its
// own processor time, which the kernel enforces should the caller be gone.
constexpr int kDecodeSeconds = 4;
constexpr rlim_t kProcessorSeconds = 3;
// What the child may map beyond what it shares with the caller at the fork:
// a surface of kMaxPicturePixels at 4 bytes a pixel, and room for the
// readers' own buffers (TIFF's reader holds a second copy of the pixels).
constexpr uint64_t kChildBytes = 4 * kMaxPicturePixels * 4 + (64u << 20);
// SDL keeps its error text in a buffer of this size.
constexpr uint32_t kMaxErrorLength = 1024;

// What the child sends first: the surface's form, then its palette and its
// rows; or, when SDL_image made no surface, the length of its error text,
// which follows instead.
struct Header {
  uint32_t error_length;
  int32_t width;
  int32_t height;
  uint32_t flags;  // SDL_SRCCOLORKEY and SDL_SRCALPHA, as the reader left them
  uint32_t color_key;
  uint32_t masks[4];
  uint16_t colours;  // palette entries, for 8 bits a pixel or fewer
  uint8_t bits_per_pixel;
  uint8_t alpha;
};

static_assert(sizeof(Header) == 40, "no padding, whose bytes would go into the pipe unset");

size_t RowBytes(const Header& header) {
  return (static_cast<size_t>(header.width) * header.bits_per_pixel + 7) / 8;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void SendError(int out, const char* text) {
  Header header = {};
  header.error_length = static_cast<uint32_t>(strnlen(text, kMaxErrorLength));
  if (header.error_length == 0) {
    text = "SDL_image gave no picture";
    header.error_length = static_cast<uint32_t>(std::strlen(text));
  }
  if (WriteAll(out, &header, sizeof header)) WriteAll(out, text, header.error_length);
}

void SendPicture(int out, SDL_Surface* image) {
  const SDL_PixelFormat* format = image->format;
  Header header = {};
  header.width = image->w;
  header.height = image->h;
  header.flags = image->flags & (SDL_SRCCOLORKEY | SDL_SRCALPHA);
  header.color_key = format->colorkey;
  header.masks[0] = format->Rmask;
  header.masks[1] = format->Gmask;
  header.masks[2] = format->Bmask;
  header.masks[3] = format->Amask;
  header.bits_per_pixel = format->BitsPerPixel;
  header.alpha = format->alpha;
  const SDL_Palette* palette = format->palette;
  if (palette != nullptr && format->BitsPerPixel <= 8) {
    header.colours = static_cast<uint16_t>(std::min(palette->ncolors, 256));
  }
  if (!WriteAll(out, &header, sizeof header)) return;
  if (header.colours > 0 && !WriteAll(out, palette->colors, header.colours * sizeof(SDL_Color))) {
    return;
  }
  if (SDL_LockSurface(image) != 0) return;
  const auto* row = static_cast<const Uint8*>(image->pixels);
  for (int y = 0; y < image->h; ++y, row += image->pitch) {
    if (!WriteAll(out, row, RowBytes(header))) break;
  }
  SDL_UnlockSurface(image);
}

// Lowers a limit to `soft` and `hard`, or keeps the caller's where it is
// lower already: a caller that may raise limits (root) gives its child no
// more than it has itself.
void Lower(int resource, rlim_t soft, rlim_t hard) {
  rlimit limit = {};
  if (getrlimit(resource, &limit) != 0) return;
  limit.rlim_cur = std::min(limit.rlim_cur, soft);
  limit.rlim_max = std::min(limit.rlim_max, hard);
  limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
  setrlimit(resource, &limit);
}

[[noreturn]] void DecodeInChild(int out, std::string_view bytes, const char* file,
                                std::optional<uint64_t> address_space) {
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &plain, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
#if defined(__linux__)
  prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
  // Standard input, output and error go nowhere; the pipe moves above them
  // first, should the caller have started with one of them closed.
  out = fcntl(out, F_DUPFD_CLOEXEC, 3);
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (out < 0 || null < 0) _exit(1);
  for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);

  Lower(RLIMIT_CPU, kProcessorSeconds, kProcessorSeconds + 1);
  Lower(RLIMIT_CORE, 0, 0);
  if (address_space) Lower(RLIMIT_AS, *address_space, *address_space);

  // As IMG_Load does, the name's ending picks the reader for formats that
  // have no signature.
  const char* ending = std::strrchr(file, '.');
  SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* image =
      source == nullptr
          ? nullptr
          : IMG_LoadTyped_RW(source, 1,
                             const_cast<char*>(ending == nullptr ? nullptr : ending + 1));
  if (image == nullptr) {
    SendError(out, SDL_GetError());
  } else {
    SendPicture(out, image);
    SDL_FreeSurface(image);
  }
  _exit(0);
}

// The child's address space at the fork, which it shares with the caller:
// its own limit is counted from there.
std::optional<uint64_t> AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  long page_size = sysconf(_SC_PAGESIZE);
  if (!(statm >> pages) || page_size <= 0) return std::nullopt;
  return pages * static_cast<uint64_t>(page_size);
}

// The caller's end of the pipe, read before a deadline.
class Channel {
 public:
  Channel(int fd, Clock::time_point deadline) : fd_(fd), deadline_(deadline) {}

  // Exactly `size` bytes; false at the end of the pipe, on an error, or
  // past the deadline.
  bool Read(void* out, size_t size) {
    char* at = static_cast<char*>(out);
    while (size > 0) {
      if (!Wait()) return false;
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
  // Whether the pipe ends here, with no byte more.
  bool AtEnd() {
    char extra = 0;
    return !Read(&extra, 1) && !late_;
  }
  bool late() const { return late_; }
  bool broken() const { return broken_ || late_; }

 private:
  bool Wait() {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
      if (left.count() <= 0) {
        late_ = true;
        return false;
      }
      pollfd ready = {fd_, POLLIN, 0};
      int n = poll(&ready, 1, static_cast<int>(left.count()));
      if (n > 0) return true;
      if (n < 0 && errno != EINTR) {
        broken_ = true;
        return false;
      }
    }
  }

  int fd_;
  Clock::time_point deadline_;
  bool late_ = false;
  bool broken_ = false;
};

// The surface that the child describes, built here; null with SDL's error
// set when the child sent an error or a form that ImgLoader does not take,
// and null alone when the pipe broke first.
SDL_Surface* Receive(Channel& channel) {
  Header header = {};
  if (!channel.Read(&header, sizeof header)) return nullptr;
  if (header.error_length > 0) {
    if (header.error_length > kMaxErrorLength) {
      SDL_SetError("the decoder sent a broken reply");
      return nullptr;
    }
    std::string text(header.error_length, '\0');
    if (!channel.Read(text.data(), text.size())) return nullptr;
    SDL_SetError("%s", text.c_str());
    return nullptr;
  }
  PictureSize size = {static_cast<uint64_t>(std::max(header.width, 0)),
                      static_cast<uint64_t>(std::max(header.height, 0))};
  if (!TakesPictureSize(size)) {
    SDL_SetError("%s", PictureSizeRefusal(size).c_str());
    return nullptr;
  }
  if (header.colours > 256 || (header.colours > 0 && header.bits_per_pixel > 8)) {
    SDL_SetError("the decoder sent a broken reply");
    return nullptr;
  }
  SDL_Surface* image =
      SDL_CreateRGBSurface(SDL_SWSURFACE, header.width, header.height, header.bits_per_pixel,
                           header.masks[0], header.masks[1], header.masks[2], header.masks[3]);
  if (image == nullptr) return nullptr;
  bool whole = true;
  if (header.colours > 0) {
    SDL_Color colours[256];
    whole = image->format->palette != nullptr &&
            channel.Read(colours, header.colours * sizeof(SDL_Color));
    if (whole) {
      SDL_SetColors(image, colours, 0, header.colours);
      image->format->palette->ncolors = header.colours;
    }
  }
  auto* row = static_cast<Uint8*>(image->pixels);
  for (int y = 0; whole && y < image->h; ++y, row += image->pitch) {
    whole = channel.Read(row, RowBytes(header));
  }
  if (!whole) {
    SDL_FreeSurface(image);
    return nullptr;
  }
  if (header.flags & SDL_SRCCOLORKEY) SDL_SetColorKey(image, SDL_SRCCOLORKEY, header.color_key);
  SDL_SetAlpha(image, header.flags & SDL_SRCALPHA, header.alpha);
  return image;
}

// The child's wait status once it has ended, waiting until the deadline
// and then ending it; nullopt when another waiter (or SIGCHLD ignored) has
// reaped it already.
std::optional<int> Reap(pid_t pid, Clock::time_point deadline) {
  bool killed = false;
  // A child that has closed the pipe is ending: look again soon, then less
  // often.
  useconds_t pause = 50;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, killed ? 0 : WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return std::nullopt;
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      killed = true;
    } else {
      usleep(pause);
      pause = std::min<useconds_t>(pause * 2, 2000);
    }
  }
}

// Why the child ended without a whole picture, as SDL's error.
void SetFailure(const Channel& channel, std::optional<int> status) {
  if (channel.late()) {
    SDL_SetError("SDL_image took more than %d seconds over it", kDecodeSeconds);
  } else if (status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGXCPU) {
    SDL_SetError("SDL_image took more than %d seconds of processor time over it",
                 static_cast<int>(kProcessorSeconds));
  } else if (status && WIFSIGNALED(*status)) {
    SDL_SetError("SDL_image crashed on it (signal %d, %s)", WTERMSIG(*status),
                 strsignal(WTERMSIG(*status)));
  } else if (status && WIFEXITED(*status) && WEXITSTATUS(*status) != 0) {
    SDL_SetError("the decoder ended with status %d", WEXITSTATUS(*status));
  } else {
    SDL_SetError("the decoder ended before the whole picture came");
  }
}

}  // namespace

SDL_Surface* DecodePicture(std::string_view bytes, const char* file) {
  std::optional<uint64_t> address_space = AddressSpaceInUse();
  if (address_space) *address_space += kChildBytes;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    SDL_SetError("can't start a process to decode it: %s", std::strerror(errno));
    return nullptr;
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    DecodeInChild(ends[1], bytes, file, address_space);
  }
  int error = errno;
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    SDL_SetError("can't start a process to decode it: %s", std::strerror(error));
    return nullptr;
  }
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(kDecodeSeconds);
  Channel channel(ends[0], deadline);
  SDL_Surface* image = Receive(channel);
  bool ended = image == nullptr || channel.AtEnd();
  close(ends[0]);
  if (channel.late()) kill(pid, SIGKILL);
  std::optional<int> status = Reap(pid, deadline);
  bool clean = !status || (WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  if (image != nullptr && ended && clean) return image;
  if (image != nullptr) SDL_FreeSurface(image);
  if (image != nullptr && !channel.broken()) {
    SDL_SetError("the decoder sent more than the picture");
  } else if (image != nullptr || channel.broken()) {
    SetFailure(channel, status);
  }
  return nullptr;
}

}  // namespace multab_media
