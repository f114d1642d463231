// Decoding a picture in the browser build: the page has decoded its
// pictures as it loaded them (--use-preload-plugins), and SDL_image finds
// them by name; it can't read them from bytes.

#include <SDL_image.h>

#include "decode_picture.h"

namespace multab_media {

SDL_Surface* DecodePicture(std::string_view /*bytes*/, const char* file) { return IMG_Load(file); }

}  // namespace multab_media
