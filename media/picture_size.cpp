// The picture-size reader: the width and height in a picture file's header.

#include "picture_size.h"

#include <algorithm>
#include <cctype>

namespace multab_media {
namespace {

// A picture file's bytes. Every read past the end fails, so a truncated
// header gives no size rather than a wrong one.
class Bytes {
 public:
  explicit Bytes(std::string_view bytes) : bytes_(bytes) {}

  bool Holds(uint64_t at, std::string_view text) const {
    return at <= bytes_.size() && bytes_.size() - at >= text.size() &&
           bytes_.compare(at, text.size(), text) == 0;
  }
  std::optional<unsigned> Byte(uint64_t at) const {
    if (at >= bytes_.size()) return std::nullopt;
    return static_cast<unsigned char>(bytes_[at]);
  }
  std::optional<uint32_t> Little(uint64_t at, int count) const { return Number(at, count, false); }
  std::optional<uint32_t> Big(uint64_t at, int count) const { return Number(at, count, true); }

 private:
  std::optional<uint32_t> Number(uint64_t at, int count, bool big_endian) const {
    auto n = static_cast<uint64_t>(count);
    if (at > bytes_.size() || bytes_.size() - at < n) return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      int shift = 8 * (big_endian ? count - 1 - i : i);
      value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes_[at + i])) << shift;
    }
    return value;
  }

  std::string_view bytes_;
};

std::optional<PictureSize> Pair(std::optional<uint32_t> width, std::optional<uint32_t> height) {
  if (!width || !height) return std::nullopt;
  return PictureSize{*width, *height};
}

// The larger of two sizes, side by side: what a reader that allocates for
// either of them may ask for.
std::optional<PictureSize> Larger(std::optional<PictureSize> a, std::optional<PictureSize> b) {
  if (!a) return b;
  if (!b) return a;
  return PictureSize{std::max(a->width, b->width), std::max(a->height, b->height)};
}

// A 32-bit field that the format reads as signed, such as a bitmap's height
// (negative for rows stored top down).
uint64_t Magnitude(uint32_t field) {
  auto value = static_cast<int64_t>(static_cast<int32_t>(field));
  return static_cast<uint64_t>(value < 0 ? -value : value);
}

// The logical screen, and the first image (the one SDL_image decodes).
std::optional<PictureSize> GifSize(const Bytes& f) {
  std::optional<PictureSize> screen = Pair(f.Little(6, 2), f.Little(8, 2));
  auto flags = f.Byte(10);
  if (!screen || !flags) return std::nullopt;
  uint64_t at = 13;
  if (*flags & 0x80) at += 3u << ((*flags & 7) + 1);  // the global colour table
  for (;;) {
    auto block = f.Byte(at);
    if (!block || *block == 0x3B) return screen;
    if (*block == 0x2C) return Larger(screen, Pair(f.Little(at + 5, 2), f.Little(at + 7, 2)));
    if (*block != 0x21) {  // SDL_image skips a stray byte between blocks
      ++at;
      continue;
    }
    // An extension: its label, then data blocks until one of length 0.
    at += 2;
    for (auto length = f.Byte(at); length && *length != 0; length = f.Byte(at)) at += 1 + *length;
    at += 1;
  }
}

std::optional<PictureSize> PngSize(const Bytes& f) { return Pair(f.Big(16, 4), f.Big(20, 4)); }

// A bitmap's info header: 16-bit fields in the old OS/2 form, else 32-bit.
std::optional<PictureSize> BitmapInfoSize(const Bytes& f, uint64_t header) {
  auto size = f.Little(header, 4);
  if (!size) return std::nullopt;
  if (*size == 12) return Pair(f.Little(header + 4, 2), f.Little(header + 6, 2));
  auto width = f.Little(header + 4, 4);
  auto height = f.Little(header + 8, 4);
  if (!width || !height) return std::nullopt;
  return PictureSize{Magnitude(*width), Magnitude(*height)};
}

std::optional<PictureSize> BmpSize(const Bytes& f) { return BitmapInfoSize(f, 14); }

// Icons and cursors hold bitmaps; the largest of them counts.
std::optional<PictureSize> IcoSize(const Bytes& f) {
  auto count = f.Little(4, 2);
  if (!count) return std::nullopt;
  std::optional<PictureSize> largest;
  for (uint32_t i = 0; i < *count; ++i) {
    auto offset = f.Little(6 + 16 * uint64_t{i} + 12, 4);
    if (!offset) break;
    largest = Larger(largest, BitmapInfoSize(f, *offset));
  }
  return largest;
}

// The first start-of-frame segment, found by walking the segments.
std::optional<PictureSize> JpegSize(const Bytes& f) {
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
    if (*kind == 0x01 || (*kind >= 0xD0 && *kind <= 0xD7)) {  // markers without a length
      at += 2;
      continue;
    }
    auto length = f.Big(at + 2, 2);
    if (!length) return std::nullopt;
    at += 2 + uint64_t{*length};
  }
}

// An IFF file's bitmap header chunk. A chunk's length is 32 bits, so the
// step past it is counted in 64.
std::optional<PictureSize> LbmSize(const Bytes& f) {
  for (uint64_t at = 12;;) {
    auto length = f.Big(at + 4, 4);
    if (!length) return std::nullopt;
    if (f.Holds(at, "BMHD")) return Pair(f.Big(at + 8, 2), f.Big(at + 10, 2));
    at += 8 + uint64_t{*length} + (*length & 1);
  }
}

// The corners are signed 16-bit, so a picture may span 65536 pixels.
std::optional<PictureSize> PcxSize(const Bytes& f) {
  auto x0 = f.Little(4, 2), y0 = f.Little(6, 2), x1 = f.Little(8, 2), y1 = f.Little(10, 2);
  if (!x0 || !y0 || !x1 || !y1) return std::nullopt;
  auto span = [](uint32_t low, uint32_t high) {
    return int64_t{static_cast<int16_t>(high)} - static_cast<int16_t>(low) + 1;
  };
  int64_t width = span(*x0, *x1), height = span(*y0, *y1);
  if (width <= 0 || height <= 0) return std::nullopt;
  return PictureSize{static_cast<uint64_t>(width), static_cast<uint64_t>(height)};
}

// Decimal numbers in a text header, past white space and # comments.
class TextHeader {
 public:
  TextHeader(const Bytes& f, uint64_t at) : f_(f), at_(at) {}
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
  const Bytes& f_;
  uint64_t at_;
};

std::optional<PictureSize> TextSize(const Bytes& f, uint64_t at) {
  TextHeader header(f, at);
  auto width = header.Number();
  auto height = header.Number();
  if (!width || !height) return std::nullopt;
  return PictureSize{*width, *height};
}

// The first string of the C array holds "width height colours chars".
std::optional<PictureSize> XpmSize(const Bytes& f) {
  uint64_t at = 9;
  for (auto c = f.Byte(at); c && *c != '"'; c = f.Byte(++at)) {
  }
  return TextSize(f, at + 1);
}

std::optional<PictureSize> TiffSize(const Bytes& f, bool big_endian) {
  auto number = [&](uint64_t at, int count) {
    return big_endian ? f.Big(at, count) : f.Little(at, count);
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

std::optional<PictureSize> WebpSize(const Bytes& f) {
  if (f.Holds(12, "VP8X")) {
    auto width = f.Little(24, 3), height = f.Little(27, 3);
    if (!width || !height) return std::nullopt;
    return PictureSize{*width + uint64_t{1}, *height + uint64_t{1}};
  }
  if (f.Holds(12, "VP8L")) {
    auto bits = f.Little(21, 4);
    if (!bits) return std::nullopt;
    return PictureSize{(*bits & 0x3FFF) + uint64_t{1}, (*bits >> 14 & 0x3FFF) + uint64_t{1}};
  }
  return std::nullopt;  // a lossy frame's 14-bit size always fits
}

bool HasSuffix(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  name.remove_prefix(name.size() - suffix.size());
  return std::equal(name.begin(), name.end(), suffix.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace

std::optional<PictureSize> DeclaredPictureSize(std::string_view bytes, std::string_view name) {
  Bytes f(bytes);
  if (bytes.size() < 4) return std::nullopt;
  // SDL_image takes a name ending in .tga for a Targa file before it looks
  // at the bytes.
  if (HasSuffix(name, ".tga")) return Pair(f.Little(12, 2), f.Little(14, 2));
  auto starts = [&](std::string_view text, uint64_t at = 0) { return f.Holds(at, text); };
  auto byte = [&](uint64_t at) { return f.Byte(at).value_or(0); };
  using namespace std::string_view_literals;
  if (starts("GIF87a") || starts("GIF89a")) return GifSize(f);
  if (starts("\x89PNG\r\n\x1a\n")) return PngSize(f);
  if (starts("BM")) return BmpSize(f);
  if (starts("\xFF\xD8")) return JpegSize(f);
  if (starts("FORM") && (starts("ILBM", 8) || starts("PBM ", 8))) return LbmSize(f);
  if (byte(0) == 10 && byte(2) == 1) return PcxSize(f);
  if (byte(0) == 'P' && byte(1) >= '1' && byte(1) <= '6') return TextSize(f, 2);
  if (starts("P7 332")) return TextSize(f, 6);
  if (starts("gimp xcf ")) return Pair(f.Big(14, 4), f.Big(18, 4));
  if (starts("/* XPM */")) return XpmSize(f);
  if (starts("II*\0"sv)) return TiffSize(f, false);
  if (starts("MM\0*"sv)) return TiffSize(f, true);
  if (starts("RIFF") && starts("WEBP", 8)) return WebpSize(f);
  if (starts("\0\0\1\0"sv) || starts("\0\0\2\0"sv)) return IcoSize(f);
  return std::nullopt;
}

bool TakesPictureSize(PictureSize size) {
  return size.width <= kMaxPictureWidth && size.height <= kMaxPictureHeight &&
         size.width * size.height <= kMaxPicturePixels;
}

std::string PictureSizeRefusal(PictureSize size) {
  std::string picture = "a picture of " + std::to_string(size.width) + " x " +
                        std::to_string(size.height) + " pixels";
  if (size.width > kMaxPictureWidth || size.height > kMaxPictureHeight) {
    return picture + " is larger than a surface holds";
  }
  return picture + " is more than the " + std::to_string(kMaxPicturePixels) +
         " that ImgLoader takes";
}

}  // namespace multab_media
