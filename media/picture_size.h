// The size that a picture file's header declares, read from its bytes.

#ifndef MULTAB_MEDIA_PICTURE_SIZE_H
#define MULTAB_MEDIA_PICTURE_SIZE_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace multab_media {

struct PictureSize {
  uint64_t width = 0;
  uint64_t height = 0;
};

// The width and height that the picture in `bytes` declares, for each format
// SDL_image reads that has them in its header; nullopt for another format or
// a header too short to say. `name` is the file's name: Targa files have no
// signature, and like SDL_image this takes a name ending in ".tga" for one.
// A format that holds several pictures gives the largest width and height
// that a reader may allocate for. Reads nothing outside `bytes`, and every
// walk through the file moves forward, so the time is linear in its length.
//
// Example:
//   DeclaredPictureSize(gif_bytes, "icon.gif")->width == 32
std::optional<PictureSize> DeclaredPictureSize(std::string_view bytes, std::string_view name);

}  // namespace multab_media

#endif  // MULTAB_MEDIA_PICTURE_SIZE_H
