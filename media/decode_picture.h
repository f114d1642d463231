// SDL_image's decoding of a picture file's bytes, kept from harming the
// caller.

#ifndef MULTAB_MEDIA_DECODE_PICTURE_H
#define MULTAB_MEDIA_DECODE_PICTURE_H

#include <SDL.h>

#include <string_view>

namespace multab_media {

// The surface that SDL_image makes of `bytes`, the whole of the file `file`
// (whose name's ending picks the reader for Targa files, which have no
// signature), or null with the reason as SDL's error. On the desktop the
// decoding runs in a child process that may take 4 seconds and a few
// hundred MiB, so that a reader that crashes, hangs or allocates without
// end costs only a missing picture; the surface comes back in the form the
// reader made it (bits, masks, palette, colour key, alpha), at most
// kMaxPicturePixels large. In the browser, the page has decoded its
// pictures as it loaded them, and SDL_image finds them by name.
//
// Example:
//   SDL_Surface* image = DecodePicture(bytes, "anim/icon.gif");
SDL_Surface* DecodePicture(std::string_view bytes, const char* file);

}  // namespace multab_media

#endif  // MULTAB_MEDIA_DECODE_PICTURE_H
