// The decoder's reply: written by the decoding process, read by the caller,
// who trusts none of it.

#include "picture_reply.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "picture_size.h"

namespace multab_media {
namespace {

constexpr uint32_t kReplyFlags = SDL_SRCCOLORKEY | SDL_SRCALPHA;

// The depths that SDL converts to the display's format, by the bytes of a
// pixel at each; 0 for any other.
unsigned BytesPerPixelAt(unsigned bits_per_pixel) {
  switch (bits_per_pixel) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
  }
}

size_t RowBytes(const ReplyHeader& header) {
  return static_cast<size_t>(header.width) * BytesPerPixelAt(header.bits_per_pixel);
}

// Whether the header describes a surface that ImgLoader takes and SDL
// describes soundly; if not, the reason is SDL's error.
bool FormIsSound(const ReplyHeader& header) {
  unsigned bits = header.bits_per_pixel;
  if (header.width <= 0 || header.height <= 0) {
    SDL_SetError("SDL_image made a picture of %d x %d pixels", static_cast<int>(header.width),
                 static_cast<int>(header.height));
    return false;
  }
  PictureSize size = {static_cast<uint64_t>(header.width), static_cast<uint64_t>(header.height)};
  if (!TakesPictureSize(size)) {
    SDL_SetError("%s", PictureSizeRefusal(size).c_str());
    return false;
  }
  if (BytesPerPixelAt(bits) == 0) {
    SDL_SetError("SDL_image made a picture of %u bits a pixel, which ImgLoader does not take",
                 bits);
    return false;
  }
  // Each mask within the pixel's bits, no bit in two of them.
  uint32_t seen = 0;
  for (uint32_t mask : header.masks) {
    if ((bits < 32 && (mask >> bits) != 0) || (seen & mask) != 0) {
      SDL_SetError("the decoder sent colour masks that don't fit %u bits a pixel", bits);
      return false;
    }
    seen |= mask;
  }
  if ((bits != 8 && header.colours > 0) || header.colours > 256) {
    SDL_SetError("the decoder sent %u palette colours for %u bits a pixel",
                 static_cast<unsigned>(header.colours), bits);
    return false;
  }
  if ((header.flags & ~kReplyFlags) != 0 || (bits < 32 && (header.color_key >> bits) != 0)) {
    SDL_SetError("the decoder sent a colour key or flags that don't fit the picture");
    return false;
  }
  return true;
}

// Whether SDL's surface is the one that the header describes, with room
// for every row that the reply holds.
bool SurfaceHolds(const SDL_Surface* image, const ReplyHeader& header) {
  const SDL_PixelFormat* format = image->format;
  return image->w == header.width && image->h == header.height && image->pixels != nullptr &&
         format->BitsPerPixel == header.bits_per_pixel &&
         format->BytesPerPixel == BytesPerPixelAt(header.bits_per_pixel) &&
         static_cast<size_t>(image->pitch) >= RowBytes(header) &&
         (header.colours == 0 ||
          (format->palette != nullptr && format->palette->ncolors >= header.colours));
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

bool SendError(int out, const char* text) {
  ReplyHeader header = {};
  header.error_length = static_cast<uint32_t>(strnlen(text, kMaxReplyErrorLength));
  if (header.error_length == 0) {
    text = "SDL_image gave no picture";
    header.error_length = static_cast<uint32_t>(std::strlen(text));
  }
  return WriteAll(out, &header, sizeof header) && WriteAll(out, text, header.error_length);
}

// A text of the decoder's, which goes into one line of the caller's: only
// printable ASCII.
std::string Printable(std::string text) {
  for (char& c : text) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return text;
}

// Whether the reply is of this build's version; if not, the reason, which
// names both, is SDL's error. A reply of another version may lay out
// anything after its version.
bool SameVersion(const ReplyHeader& header) {
  const ReplyHeader ours = {};
  if (std::memcmp(header.version, ours.version, sizeof ours.version) == 0) return true;
  std::string theirs(header.version, strnlen(header.version, sizeof header.version));
  bool readable =
      !theirs.empty() && theirs.size() < sizeof header.version && Printable(theirs) == theirs;
  SDL_SetError("the decoder is of version %s, not this program's %s",
               readable ? theirs.c_str() : "unknown", ours.version);
  return false;
}

}  // namespace

bool SendReply(int out, const SDL_Surface* image) {
  if (image == nullptr) return SendError(out, SDL_GetError());
  const SDL_PixelFormat* format = image->format;
  ReplyHeader header = {};
  header.width = image->w;
  header.height = image->h;
  header.flags = image->flags & kReplyFlags;
  header.color_key = format->colorkey;
  header.masks[0] = format->Rmask;
  header.masks[1] = format->Gmask;
  header.masks[2] = format->Bmask;
  header.masks[3] = format->Amask;
  header.bits_per_pixel = format->BitsPerPixel;
  header.alpha = format->alpha;
  const SDL_Palette* palette = format->palette;
  if (palette != nullptr && palette->colors != nullptr && format->BitsPerPixel == 8) {
    header.colours = static_cast<uint16_t>(std::clamp(palette->ncolors, 0, 256));
  }
  bool sound = FormIsSound(header);
  if (sound && !SurfaceHolds(image, header)) {
    SDL_SetError("SDL_image made a surface of %u bits a pixel that SDL can't describe",
                 static_cast<unsigned>(format->BitsPerPixel));
    sound = false;
  }
  if (!sound) return SendError(out, SDL_GetError());
  if (!WriteAll(out, &header, sizeof header)) return false;
  if (header.colours > 0 && !WriteAll(out, palette->colors, header.colours * sizeof(SDL_Color))) {
    return false;
  }
  // Software surfaces, as SDL_image makes them, need no lock.
  const auto* row = static_cast<const Uint8*>(image->pixels);
  for (int y = 0; y < image->h; ++y, row += image->pitch) {
    if (!WriteAll(out, row, RowBytes(header))) return false;
  }
  return true;
}

SDL_Surface* ReadReply(const ReplyReader& read) {
  ReplyHeader header = {};
  if (!read(&header, sizeof header)) return nullptr;
  if (!SameVersion(header)) return nullptr;
  if (header.error_length > 0) {
    if (header.error_length > kMaxReplyErrorLength) {
      SDL_SetError("the decoder sent an error text of %u bytes",
                   static_cast<unsigned>(header.error_length));
      return nullptr;
    }
    std::string text(header.error_length, '\0');
    if (!read(text.data(), text.size())) return nullptr;
    SDL_SetError("%s", Printable(std::move(text)).c_str());
    return nullptr;
  }
  if (!FormIsSound(header)) return nullptr;
  SDL_Surface* image =
      SDL_CreateRGBSurface(SDL_SWSURFACE, header.width, header.height, header.bits_per_pixel,
                           header.masks[0], header.masks[1], header.masks[2], header.masks[3]);
  if (image == nullptr) return nullptr;
  if (!SurfaceHolds(image, header)) {
    SDL_FreeSurface(image);
    SDL_SetError("SDL made no surface of the form that the decoder sent");
    return nullptr;
  }
  bool whole = true;
  if (header.colours > 0) {
    SDL_Color colours[256];
    whole = read(colours, header.colours * sizeof(SDL_Color));
    if (whole) {
      SDL_SetColors(image, colours, 0, header.colours);
      image->format->palette->ncolors = header.colours;
    }
  }
  auto* row = static_cast<Uint8*>(image->pixels);
  for (int y = 0; whole && y < image->h; ++y, row += image->pitch) {
    whole = read(row, RowBytes(header));
  }
  if (!whole) {
    SDL_FreeSurface(image);
    return nullptr;
  }
  if (header.flags & SDL_SRCCOLORKEY) SDL_SetColorKey(image, SDL_SRCCOLORKEY, header.color_key);
  SDL_SetAlpha(image, header.flags & SDL_SRCALPHA, header.alpha);
  return image;
}

}  // namespace multab_media
