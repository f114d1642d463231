// Image loader: a picture file as a surface in the display's format.

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "multab.h"
#include "picture_size.h"

namespace {

// SDL_image's readers allocate the surface from the size the header
// declares before they read a pixel, and some go on writing into what they
// got. SDL 1.2 makes no surface 16384 pixels wide (a row's length in bytes
// is 16 bits, up to 4 bytes a pixel) or 65536 high, nor one whose bytes
// pass an int: past that it gives null or, wrapped, too small a block.
constexpr uint64_t kMaxWidth = 16383;
constexpr uint64_t kMaxHeight = 65535;
constexpr uint64_t kMaxBytesPerPixel = 4;
constexpr uint64_t kMaxSurfaceBytes = 0x7FFFFFFF;

// The file is read whole, once; a larger one is refused before it is read.
constexpr uint64_t kMaxFileMiB = 128;
constexpr uint64_t kMaxFileBytes = kMaxFileMiB << 20;

bool FitsASurface(multab_media::PictureSize size) {
  return size.width <= kMaxWidth && size.height <= kMaxHeight &&
         size.width * kMaxBytesPerPixel * size.height <= kMaxSurfaceBytes;
}

// The whole file, or nullopt with the reason as SDL's error.
std::optional<std::string> ReadPicture(const char* file) {
  int fd = -1;
  do {
    fd = open(file, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SDL_SetError("%s", std::strerror(errno));
    return std::nullopt;
  }
  std::string bytes;
  struct stat info = {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    if (static_cast<uint64_t>(info.st_size) > kMaxFileBytes) {
      close(fd);
      SDL_SetError("the file is larger than the %d MiB that ImgLoader reads",
                   static_cast<int>(kMaxFileMiB));
      return std::nullopt;
    }
    bytes.reserve(static_cast<size_t>(info.st_size));
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      close(fd);
      SDL_SetError("%s", std::strerror(error));
      return std::nullopt;
    }
    if (n == 0) break;
    // A file that grew since fstat, or one that has no size (a pipe).
    if (bytes.size() + static_cast<size_t>(n) > kMaxFileBytes) {
      close(fd);
      SDL_SetError("the file is larger than the %d MiB that ImgLoader reads",
                   static_cast<int>(kMaxFileMiB));
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
}

// SDL_image's surface for the picture `bytes`, read from `file`.
SDL_Surface* Decode(const std::string& bytes, const char* file) {
#if defined(__EMSCRIPTEN__)
  // The browser decodes the page's pictures as it loads them, and SDL_image
  // finds them by name.
  (void)bytes;
  return IMG_Load(file);
#else
  // As IMG_Load does, the name's ending picks the reader for formats that
  // have no signature (Targa).
  const char* ending = std::strrchr(file, '.');
  SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (source == nullptr) return nullptr;
  return IMG_LoadTyped_RW(source, 1, const_cast<char*>(ending == nullptr ? nullptr : ending + 1));
#endif
}

SDL_Surface* Load(const char* file) {
  std::optional<std::string> bytes = ReadPicture(file);
  if (!bytes) return nullptr;
  auto size = multab_media::DeclaredPictureSize(*bytes, file);
  if (size && !FitsASurface(*size)) {
    std::string reason = "a picture of " + std::to_string(size->width) + " x " +
                         std::to_string(size->height) + " pixels is larger than a surface holds";
    SDL_SetError("%s", reason.c_str());
    return nullptr;
  }
  return Decode(*bytes, file);
}

}  // namespace

SDL_Surface* ImgLoader(const char* file, bool colorKey, int red, int green, int blue,
                       int translucency) {
  SDL_Surface* image = Load(file);
  if (image == nullptr) {
    std::fprintf(stderr, "Missing image %s : %s\n", file, SDL_GetError());
    return nullptr;
  }
  if (colorKey) {
    Uint32 key = SDL_MapRGB(image->format, static_cast<Uint8>(red), static_cast<Uint8>(green),
                            static_cast<Uint8>(blue));
    SDL_SetColorKey(image, SDL_SRCCOLORKEY | SDL_RLEACCEL, key);
  }
  if (translucency != 0) {
    SDL_SetAlpha(image, SDL_SRCALPHA | SDL_RLEACCEL,
                 static_cast<Uint8>(255u - static_cast<unsigned>(translucency)));
  }
  SDL_Surface* converted = SDL_DisplayFormat(image);
  SDL_FreeSurface(image);
  return converted;
}

SDL_Surface* ImgLoader(const char* file) { return ImgLoader(file, true, 0, 0, 0, 0); }

SDL_Surface* ImgLoader(const char* file, bool /*flag*/) {
  return ImgLoader(file, true, 255, 255, 255, 0);
}
