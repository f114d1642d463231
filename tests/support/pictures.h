// Picture files made to break a reader, as bytes.

#ifndef MULTAB_TESTS_SUPPORT_PICTURES_H
#define MULTAB_TESTS_SUPPORT_PICTURES_H

#include <cstdint>
#include <string>
#include <vector>

// A 35-byte GIF whose logical screen and one image claim 65535 x 65535
// pixels: more than an SDL 1.2 surface's 16-bit row length can describe.
inline const std::string kHugeGif(
    "GIF89a\xff\xff\xff\xff\x80\x00\x00"        // header, screen size, 2-colour table
    "\x00\x00\x00\xff\xff\xff"                  // the table: black, white
    "\x2c\x00\x00\x00\x00\xff\xff\xff\xff\x00"  // image at (0, 0), 65535 x 65535
    "\x02\x02\x4c\x01\x00\x3b",                 // LZW data, end of file
    35);

// Header fields, least or most significant byte first.
inline std::string Le(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}
inline std::string Be(uint32_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}
inline std::string Zeros(size_t bytes) { return std::string(bytes, '\0'); }

// A header of each format that the picture-size reader knows, declaring a
// size past what an SDL 1.2 surface holds (16383 pixels wide, 65535 high,
// 2^31 bytes at 4 a pixel).
struct DeclaredPicture {
  std::string name;
  std::string bytes;
  uint64_t width;
  uint64_t height;
};
inline std::vector<DeclaredPicture> OversizePictures() {
  using namespace std::string_literals;
  const std::string bitmap_info = Le(40, 4) + Le(20000, 4) + Le(40000, 4) + Le(1, 2) + Le(32, 2);
  const std::string tiff_entries =
      Le(256, 2) + Le(4, 2) + Le(1, 4) + Le(16384, 4) + Le(257, 2) + Le(3, 2) + Le(1, 4) + Le(1, 4);
  return {
      {"huge.gif", kHugeGif, 65535, 65535},
      {"wide-image.gif",
       "GIF89a"s + Le(1, 2) + Le(1, 2) + "\0\0\0"s +  // 1 x 1 screen, no colour table
           "\x21\xf9\x04\0\0\0\0\0"s +                // graphic control extension
           "\x2c"s + Le(0, 4) + Le(16384, 2) + Le(1, 2) + "\0\x02\x02\x4c\x01\0\x3b"s,
       16384, 1},
      // A stray byte between the blocks, which SDL_image skips.
      {"stray-byte.gif",
       "GIF89a"s + Le(1, 2) + Le(1, 2) + "\x80\0\0"s + "\0\0\0\xff\xff\xff"s + "\0"s + "\x2c"s +
           Le(0, 4) + Le(65535, 2) + Le(1, 2) + "\0\x02\x02\x4c\x01\0\x3b"s,
       65535, 1},
      {"wide.png",
       "\x89PNG\r\n\x1a\n"s + Be(13, 4) + "IHDR" + Be(16384, 4) + Be(1, 4) + "\x08\x02\0\0\0"s +
           Be(0, 4),
       16384, 1},
      {"many-bytes.png",
       "\x89PNG\r\n\x1a\n"s + Be(13, 4) + "IHDR" + Be(16383, 4) + Be(65535, 4) + "\x08\x02\0\0\0"s +
           Be(0, 4),
       16383, 65535},
      {"top-down.bmp",  // a negative height: rows stored top down
       "BM"s + Zeros(12) + Le(40, 4) + Le(1, 4) + Le(-65536, 4) + Le(1, 2) + Le(24, 2), 1, 65536},
      {"os2.bmp", "BM"s + Zeros(12) + Le(12, 4) + Le(65535, 2) + Le(1, 2) + Le(1, 2) + Le(24, 2),
       65535, 1},
      {"big.ico",
       Le(0, 2) + Le(1, 2) + Le(1, 2) + Zeros(8) + Le(bitmap_info.size(), 4) + Le(22, 4) +
           bitmap_info,
       20000, 40000},
      {"wide.jpg",
       "\xff\xd8\xff\xe0"s + Be(16, 2) + "JFIF\0"s + Zeros(9) + "\xff\xc0"s + Be(17, 2) + "\x08"s +
           Be(1, 2) + Be(16384, 2) + "\x03"s,
       16384, 1},
      // A restart marker, which has no length, before the frame.
      {"restart.jpg",
       "\xff\xd8\xff\xd0\xff\xc0"s + Be(17, 2) + "\x08"s + Be(1, 2) + Be(16384, 2) + "\x03"s, 16384,
       1},
      {"wide.lbm",
       "FORM"s + Be(32, 4) + "ILBM" + "BMHD" + Be(20, 4) + Be(16384, 2) + Be(1, 2) + Zeros(16),
       16384, 1},
      {"wide.pcx",
       "\x0a\x05\x01\x08"s + Le(0x8000, 2) + Le(0, 2) + Le(0x7fff, 2) + Le(0, 2) + Zeros(116),
       65536, 1},
      {"wide.ppm", "P6\n# a comment\n16384 1\n255\n", 16384, 1},
      {"wide.xv", "P7 332\n#XVVERSION:Version 2.28\n#END_OF_COMMENTS\n16384 1 255\n", 16384, 1},
      {"wide.xcf", "gimp xcf file\0"s + Be(16384, 4) + Be(1, 4) + Be(0, 4), 16384, 1},
      {"wide.xpm", "/* XPM */\nstatic char *wide[] = {\n\"16384 1 1 1\",\n\"  c None\",\n", 16384,
       1},
      {"wide-le.tif", "II*\0"s + Le(8, 4) + Le(2, 2) + tiff_entries + Le(0, 4), 16384, 1},
      {"wide-be.tif",
       "MM\0*"s + Be(8, 4) + Be(2, 2) + Be(256, 2) + Be(4, 2) + Be(1, 4) + Be(16384, 4) +
           Be(257, 2) + Be(3, 2) + Be(1, 4) + Be(1, 2) + Be(0, 2) + Be(0, 4),
       16384, 1},
      {"lossless.webp", "RIFF"s + Le(26, 4) + "WEBPVP8L" + Le(5, 4) + "\x2f"s + Le(0x3fff, 4),
       16384, 1},
      {"extended.webp",
       "RIFF"s + Le(30, 4) + "WEBPVP8X" + Le(10, 4) + Le(0, 4) + Le(16383, 3) + Le(0, 3), 16384, 1},
      {"wide.tga", Le(0, 2) + "\x02"s + Zeros(9) + Le(16384, 2) + Le(1, 2) + "\x20\0"s, 16384, 1},
  };
}

#endif  // MULTAB_TESTS_SUPPORT_PICTURES_H
