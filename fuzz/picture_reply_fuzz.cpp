// The caller's side of the decoder's reply on any bytes, as a decoder taken
// over by a picture might send them: a reply is refused, or gives a surface
// whose every row ImgLoader's conversion reads within the surface
// (AddressSanitizer), of a form that SDL describes soundly. The first byte
// chooses whether the reply starts with this build's version (even), so
// that the corpus reaches past the version whatever it is, or the input
// holds a version of its own (odd). SDL runs on its dummy video driver.

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "dummy_video.h"
#include "picture_reply.h"

namespace {

bool Sound(const SDL_Surface* image) {
  const SDL_PixelFormat* format = image->format;
  unsigned bits = format->BitsPerPixel;
  bool depth = bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
  bool palette = format->palette == nullptr || (bits == 8 && format->palette->ncolors <= 256);
  return depth && palette && format->BytesPerPixel == (bits + 7) / 8 &&
         static_cast<size_t>(image->pitch) >= static_cast<size_t>(image->w) * format->BytesPerPixel;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartDummyVideo();
  const multab_media::ReplyHeader ours = {};
  std::string reply;
  if (size > 0 && (data[0] & 1) == 0) reply.assign(ours.version, sizeof ours.version);
  if (size > 0) reply.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t taken = 0;
  SDL_Surface* image = multab_media::ReadReply([&](void* to, size_t n) {
    if (n > reply.size() - taken) return false;
    std::memcpy(to, reply.data() + taken, n);
    taken += n;
    return true;
  });
  if (image == nullptr) return 0;
  if (!Sound(image)) std::abort();
  // What ImgLoader does with it.
  SDL_SetColorKey(image, SDL_SRCCOLORKEY | SDL_RLEACCEL, SDL_MapRGB(image->format, 0, 0, 0));
  SDL_SetAlpha(image, SDL_SRCALPHA | SDL_RLEACCEL, 155);
  SDL_Surface* converted = SDL_DisplayFormat(image);
  SDL_FreeSurface(image);
  if (converted != nullptr) SDL_FreeSurface(converted);
  return 0;
}
