// Image loader: a picture file as a surface in the display's format.

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "decode_picture.h"
#include "multab.h"
#include "picture_size.h"

namespace {

// The file is read whole, once; a larger one is refused before it is read.
constexpr uint64_t kMaxFileMiB = 128;
constexpr uint64_t kMaxFileBytes = kMaxFileMiB << 20;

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

// The picture as SDL_image reads it, or null with the reason as SDL's
// error. The size that the header declares is checked first, so that a
// picture too large is turned away before anything decodes it.
SDL_Surface* Load(const char* file) {
  std::optional<std::string> bytes = ReadPicture(file);
  if (!bytes) return nullptr;
  auto size = multab_media::DeclaredPictureSize(*bytes, file);
  if (size && !multab_media::TakesPictureSize(*size)) {
    SDL_SetError("%s", multab_media::PictureSizeRefusal(*size).c_str());
    return nullptr;
  }
  return multab_media::DecodePicture(*bytes, file);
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
