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
#include "whole_error.h"

namespace {

// The file is read whole, once; a larger one is refused before it is read.
constexpr uint64_t kMaxFileMiB = 128;
constexpr uint64_t kMaxFileBytes = kMaxFileMiB << 20;

// What a file that is not a regular one is, for the reason given.
const char* KindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

bool RefuseIfNotRegular(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return false;
  SDL_SetError("it is %s, not a regular file", KindOfFile(info.st_mode));
  return true;
}

bool RefuseIfLarger(uint64_t size) {
  if (size <= kMaxFileBytes) return false;
  SDL_SetError("the file is larger than the %d MiB that ImgLoader reads",
               static_cast<int>(kMaxFileMiB));
  return true;
}

// The whole file, or nullopt with the reason as SDL's error. A file that
// is not a regular one is refused before anything could wait on it: a FIFO
// without a writer, or a device, would hold the caller in its open or its
// first read. The look by name spares a device even the open; the open
// itself does not wait, and what it opened is looked at again.
std::optional<std::string> ReadPicture(const char* file) {
  struct stat info = {};
  if (stat(file, &info) == 0 && RefuseIfNotRegular(info)) return std::nullopt;
  int fd = -1;
  do {
    fd = open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SDL_SetError("%s", std::strerror(errno));
    return std::nullopt;
  }
  if (fstat(fd, &info) != 0) {
    int error = errno;
    close(fd);
    SDL_SetError("%s", std::strerror(error));
    return std::nullopt;
  }
  if (RefuseIfNotRegular(info) || RefuseIfLarger(static_cast<uint64_t>(info.st_size))) {
    close(fd);
    return std::nullopt;
  }
  std::string bytes;
  bytes.reserve(static_cast<size_t>(info.st_size));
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
    // A file that grew since fstat.
    if (RefuseIfLarger(bytes.size() + static_cast<size_t>(n))) {
      close(fd);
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
    std::fprintf(stderr, "Missing image %s : %s\n", file, multab_media::WholeError().c_str());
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
