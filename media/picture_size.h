// The size that a picture file's header declares, read from its bytes.

#ifndef MULTAB_MEDIA_PICTURE_SIZE_H
#define MULTAB_MEDIA_PICTURE_SIZE_H

#include <cstdint>
#include <optional>
#include <string>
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

// The largest picture that ImgLoader takes. SDL 1.2 makes no surface 16384
// pixels wide (a row's length in bytes is 16 bits, at up to 4 bytes a
// pixel) or 65536 high; and a picture holds at most 2^24 pixels (4096 x
// 4096), 64 MiB at 4 bytes a pixel, so that the surface and its copy in the
// display's format take at most 128 MiB.
constexpr uint64_t kMaxPictureWidth = 16383;
constexpr uint64_t kMaxPictureHeight = 65535;
constexpr uint64_t kMaxPicturePixels = uint64_t{1} << 24;

// Whether ImgLoader takes a picture of that size.
//
// Example:
//   TakesPictureSize({16383, 1}) && !TakesPictureSize({4097, 4096})
bool TakesPictureSize(PictureSize size);

// Why ImgLoader turns a picture of that size away: "a picture of 16384 x 1
// pixels is larger than a surface holds", or "a picture of 4097 x 4096
// pixels is more than the 16777216 that ImgLoader takes".
std::string PictureSizeRefusal(PictureSize size);

}  // namespace multab_media

#endif  // MULTAB_MEDIA_PICTURE_SIZE_H
