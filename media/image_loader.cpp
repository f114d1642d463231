// Image loader: a picture file as a surface in the display's format.

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "multab.h"

namespace {

// SDL_image's readers allocate the surface from the size the header
// declares before they read a pixel, and some go on writing into what they
// got. SDL 1.2 makes no surface 16384 pixels wide (a row's length in bytes
// is 16 bits, up to 4 bytes a pixel) or 65536 high, nor one whose bytes
// pass an int: past that it gives null or, wrapped, too small a block.
constexpr uint64_t kMaxWidth = 16383;
constexpr uint64_t kMaxHeight = 65535;
constexpr uint64_t kMaxBytesPerPixel = 4;
constexpr uint64_t kMaxSurfaceBytes = std::numeric_limits<int>::max();

struct Size {
  uint64_t width = 0;
  uint64_t height = 0;
};

// The bytes of a picture file, read on demand; every read past the end
// fails, so a truncated header gives no size rather than a wrong one.
class PictureFile {
 public:
  explicit PictureFile(const char* name) : file_(std::fopen(name, "rb")) {}
  ~PictureFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  bool Read(uint64_t offset, void* out, size_t count) {
    if (file_ == nullptr || offset > static_cast<uint64_t>(std::numeric_limits<long>::max())) {
      return false;
    }
    return std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fread(out, 1, count, file_) == count;
  }
  // As many of the first `count` bytes as the file has.
  size_t Prefix(void* out, size_t count) {
    if (file_ == nullptr || std::fseek(file_, 0, SEEK_SET) != 0) return 0;
    return std::fread(out, 1, count, file_);
  }
  std::optional<unsigned> Byte(uint64_t offset) {
    unsigned char b = 0;
    if (!Read(offset, &b, 1)) return std::nullopt;
    return b;
  }
  std::optional<uint32_t> Little(uint64_t offset, int bytes) {
    return Number(offset, bytes, false);
  }
  std::optional<uint32_t> Big(uint64_t offset, int bytes) { return Number(offset, bytes, true); }

 private:
  std::optional<uint32_t> Number(uint64_t offset, int bytes, bool big_endian) {
    unsigned char b[4] = {};
    if (!Read(offset, b, static_cast<size_t>(bytes))) return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      int shift = 8 * (big_endian ? bytes - 1 - i : i);
      value |= static_cast<uint32_t>(b[i]) << shift;
    }
    return value;
  }

  std::FILE* file_;
};

std::optional<Size> Pair(std::optional<uint32_t> width, std::optional<uint32_t> height) {
  if (!width || !height) return std::nullopt;
  return Size{*width, *height};
}

// The larger of two sizes, side by side: what a reader that allocates for
// either of them may ask for.
std::optional<Size> Larger(std::optional<Size> a, std::optional<Size> b) {
  if (!a) return b;
  if (!b) return a;
  return Size{std::max(a->width, b->width), std::max(a->height, b->height)};
}

// A 32-bit field that the format reads as signed, such as a bitmap's height
// (negative for rows stored top down).
uint64_t Magnitude(uint32_t field) {
  auto value = static_cast<int64_t>(static_cast<int32_t>(field));
  return static_cast<uint64_t>(value < 0 ? -value : value);
}

// The logical screen, and the first image (the one SDL_image decodes).
std::optional<Size> GifSize(PictureFile& f) {
  std::optional<Size> screen = Pair(f.Little(6, 2), f.Little(8, 2));
  auto flags = f.Byte(10);
  if (!screen || !flags) return std::nullopt;
  uint64_t at = 13;
  if (*flags & 0x80) at += 3u << ((*flags & 7) + 1);  // the global colour table
  for (;;) {
    auto block = f.Byte(at);
    if (!block || *block == 0x3B) return screen;
    if (*block == 0x2C) return Larger(screen, Pair(f.Little(at + 5, 2), f.Little(at + 7, 2)));
    if (*block != 0x21) return screen;
    // An extension: its label, then data blocks until one of length 0.
    at += 2;
    for (auto length = f.Byte(at); length && *length != 0; length = f.Byte(at)) at += 1 + *length;
    at += 1;
  }
}

std::optional<Size> PngSize(PictureFile& f) { return Pair(f.Big(16, 4), f.Big(20, 4)); }

// A bitmap's info header: 16-bit fields in the old OS/2 form, else 32-bit.
std::optional<Size> BitmapInfoSize(PictureFile& f, uint64_t header) {
  auto size = f.Little(header, 4);
  if (!size) return std::nullopt;
  if (*size == 12) return Pair(f.Little(header + 4, 2), f.Little(header + 6, 2));
  auto width = f.Little(header + 4, 4);
  auto height = f.Little(header + 8, 4);
  if (!width || !height) return std::nullopt;
  return Size{Magnitude(*width), Magnitude(*height)};
}

std::optional<Size> BmpSize(PictureFile& f) { return BitmapInfoSize(f, 14); }

// Icons and cursors hold bitmaps; the largest of them counts.
std::optional<Size> IcoSize(PictureFile& f) {
  auto count = f.Little(4, 2);
  if (!count) return std::nullopt;
  std::optional<Size> largest;
  for (uint32_t i = 0; i < *count; ++i) {
    auto offset = f.Little(6 + 16 * uint64_t{i} + 12, 4);
    if (!offset) break;
    largest = Larger(largest, BitmapInfoSize(f, *offset));
  }
  return largest;
}

// The first start-of-frame segment, found by walking the segments.
std::optional<Size> JpegSize(PictureFile& f) {
  uint64_t at = 2;
  for (;;) {
    auto marker = f.Byte(at);
    auto kind = f.Byte(at + 1);
    if (!marker || !kind || *marker != 0xFF) return std::nullopt;
    if (*kind == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    bool frame = *kind >= 0xC0 && *kind <= 0xCF && *kind != 0xC4 && *kind != 0xC8 && *kind != 0xCC;
    if (frame) return Pair(f.Big(at + 7, 2), f.Big(at + 5, 2));
    if (*kind == 0xD9 || *kind == 0xDA) return std::nullopt;  // no frame before the data
    auto length = f.Big(at + 2, 2);
    if (!length) return std::nullopt;
    at += 2 + *length;
  }
}

// An IFF file's bitmap header chunk.
std::optional<Size> LbmSize(PictureFile& f) {
  for (uint64_t at = 12;;) {
    char id[4];
    auto length = f.Big(at + 4, 4);
    if (!f.Read(at, id, 4) || !length) return std::nullopt;
    if (std::memcmp(id, "BMHD", 4) == 0) return Pair(f.Big(at + 8, 2), f.Big(at + 10, 2));
    at += 8 + *length + (*length & 1);
  }
}

// The corners are signed 16-bit, so a picture may span 65536 pixels.
std::optional<Size> PcxSize(PictureFile& f) {
  auto x0 = f.Little(4, 2), y0 = f.Little(6, 2), x1 = f.Little(8, 2), y1 = f.Little(10, 2);
  if (!x0 || !y0 || !x1 || !y1) return std::nullopt;
  auto span = [](uint32_t low, uint32_t high) {
    return int64_t{static_cast<int16_t>(high)} - static_cast<int16_t>(low) + 1;
  };
  int64_t width = span(*x0, *x1), height = span(*y0, *y1);
  if (width <= 0 || height <= 0) return std::nullopt;
  return Size{static_cast<uint64_t>(width), static_cast<uint64_t>(height)};
}

// Decimal numbers in a text header, past white space and # comments.
class TextHeader {
 public:
  TextHeader(PictureFile& f, uint64_t at) : f_(f), at_(at) {}
  std::optional<uint64_t> Number() {
    auto c = f_.Byte(at_);
    while (c && (std::isspace(static_cast<int>(*c)) || *c == '#')) {
      if (*c == '#') {
        while (c && *c != '\n') c = f_.Byte(++at_);
      } else {
        c = f_.Byte(++at_);
      }
    }
    if (!c || !std::isdigit(static_cast<int>(*c))) return std::nullopt;
    uint64_t value = 0;
    for (; c && std::isdigit(static_cast<int>(*c)) && value < (uint64_t{1} << 40);
         c = f_.Byte(++at_)) {
      value = value * 10 + (*c - '0');
    }
    return value;
  }

 private:
  PictureFile& f_;
  uint64_t at_;
};

std::optional<Size> TextSize(PictureFile& f, uint64_t at) {
  TextHeader header(f, at);
  auto width = header.Number();
  auto height = header.Number();
  if (!width || !height) return std::nullopt;
  return Size{*width, *height};
}

// The first string of the C array holds "width height colours chars".
std::optional<Size> XpmSize(PictureFile& f) {
  uint64_t at = 9;
  for (auto c = f.Byte(at); c && *c != '"'; c = f.Byte(++at)) {
  }
  return TextSize(f, at + 1);
}

std::optional<Size> TiffSize(PictureFile& f, bool big_endian) {
  auto number = [&](uint64_t at, int bytes) {
    return big_endian ? f.Big(at, bytes) : f.Little(at, bytes);
  };
  auto directory = number(4, 4);
  if (!directory) return std::nullopt;
  auto entries = number(*directory, 2);
  if (!entries) return std::nullopt;
  std::optional<uint32_t> width, height;
  for (uint32_t i = 0; i < *entries; ++i) {
    uint64_t entry = *directory + 2 + 12 * uint64_t{i};
    auto tag = number(entry, 2);
    auto type = number(entry + 2, 2);
    if (!tag || !type) break;
    // A SHORT value sits in the first two bytes of the value field.
    auto value = *type == 3 ? number(entry + 8, 2) : number(entry + 8, 4);
    if (*tag == 256) width = value;
    if (*tag == 257) height = value;
  }
  return Pair(width, height);
}

std::optional<Size> WebpSize(PictureFile& f) {
  char chunk[4];
  if (!f.Read(12, chunk, 4)) return std::nullopt;
  if (std::memcmp(chunk, "VP8X", 4) == 0) {
    auto width = f.Little(24, 3), height = f.Little(27, 3);
    if (!width || !height) return std::nullopt;
    return Size{*width + uint64_t{1}, *height + uint64_t{1}};
  }
  if (std::memcmp(chunk, "VP8L", 4) == 0) {
    auto bits = f.Little(21, 4);
    if (!bits) return std::nullopt;
    return Size{(*bits & 0x3FFF) + uint64_t{1}, (*bits >> 14 & 0x3FFF) + uint64_t{1}};
  }
  return std::nullopt;  // a lossy frame's 14-bit size always fits
}

bool HasSuffix(const char* name, const char* suffix) {
  size_t n = std::strlen(name), s = std::strlen(suffix);
  if (n < s) return false;
  for (size_t i = 0; i < s; ++i) {
    if (std::tolower(static_cast<unsigned char>(name[n - s + i])) != suffix[i]) return false;
  }
  return true;
}

// The size that the picture's header declares, for each format SDL_image
// reads that has one in its header; nullopt when SDL_image is left to judge
// the file itself (another format, or a header too short to say).
std::optional<Size> DeclaredSize(const char* file) {
  PictureFile f(file);
  unsigned char magic[16] = {};
  if (f.Prefix(magic, sizeof magic) < 4) return std::nullopt;
  auto starts = [&](const char* text, size_t at = 0) {
    return std::memcmp(magic + at, text, std::strlen(text)) == 0;
  };
  // Targa files have no signature: SDL_image takes a name ending in .tga
  // for one before it looks at the bytes.
  if (HasSuffix(file, ".tga")) return Pair(f.Little(12, 2), f.Little(14, 2));
  if (starts("GIF87a") || starts("GIF89a")) return GifSize(f);
  if (starts("\x89PNG\r\n\x1a\n")) return PngSize(f);
  if (starts("BM")) return BmpSize(f);
  if (starts("\xFF\xD8")) return JpegSize(f);
  if (starts("FORM") && (starts("ILBM", 8) || starts("PBM ", 8))) return LbmSize(f);
  if (magic[0] == 10 && magic[2] == 1) return PcxSize(f);
  if (magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6') return TextSize(f, 2);
  if (starts("P7 332")) return TextSize(f, 6);
  if (starts("gimp xcf ")) return Pair(f.Big(14, 4), f.Big(18, 4));
  if (starts("/* XPM */")) return XpmSize(f);
  if (starts("II*") && magic[3] == 0) return TiffSize(f, false);
  if (starts("MM") && magic[2] == 0 && magic[3] == '*') return TiffSize(f, true);
  if (starts("RIFF") && starts("WEBP", 8)) return WebpSize(f);
  if (magic[0] == 0 && magic[1] == 0 && (magic[2] == 1 || magic[2] == 2) && magic[3] == 0) {
    return IcoSize(f);
  }
  return std::nullopt;
}

bool FitsASurface(Size size) {
  return size.width <= kMaxWidth && size.height <= kMaxHeight &&
         size.width * kMaxBytesPerPixel * size.height <= kMaxSurfaceBytes;
}

}  // namespace

SDL_Surface* ImgLoader(const char* file, bool colorKey, int red, int green, int blue,
                       int translucency) {
  std::optional<Size> size = DeclaredSize(file);
  if (size && !FitsASurface(*size)) {
    std::string reason = "a picture of " + std::to_string(size->width) + " x " +
                         std::to_string(size->height) + " pixels is larger than a surface holds";
    SDL_SetError("%s", reason.c_str());
    std::fprintf(stderr, "Missing image %s : %s\n", file, SDL_GetError());
    return nullptr;
  }
  SDL_Surface* image = IMG_Load(file);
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
