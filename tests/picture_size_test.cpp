// The picture-size reader: the size each format's header declares, read
// from the bytes alone.

#include "picture_size.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "support/pictures.h"

namespace {

using multab_media::DeclaredPictureSize;
using namespace std::string_literals;

std::optional<std::pair<uint64_t, uint64_t>> SizeOf(const std::string& bytes,
                                                    const std::string& name) {
  auto size = DeclaredPictureSize(bytes, name);
  if (!size) return std::nullopt;
  return std::pair(size->width, size->height);
}

TEST(PictureSize, ReadsEachFormatsHeader) {
  for (const DeclaredPicture& c : OversizePictures()) {
    EXPECT_EQ(SizeOf(c.bytes, c.name), std::pair(c.width, c.height)) << c.name;
  }
}

TEST(PictureSize, ReadsTheProgramsIcon) {
  std::ifstream in(MULTAB_SOURCE_DIR "/anim/icon.gif", std::ios::binary);
  std::string icon((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(icon.empty());
  auto size = SizeOf(icon, "icon.gif");
  ASSERT_TRUE(size.has_value());
  EXPECT_GT(size->first, 0u);
  EXPECT_LE(size->first, 64u);
}

// A header cut short says nothing, or (a GIF cut before its image) only
// what it has read so far, never more than the whole header; and no reader
// looks past the end (the sanitizer build checks that).
TEST(PictureSize, TruncatedHeadersSayNoMore) {
  for (const DeclaredPicture& c : OversizePictures()) {
    for (size_t length = 0; length < c.bytes.size(); ++length) {
      auto size = SizeOf(c.bytes.substr(0, length), c.name);
      if (size) {
        EXPECT_TRUE(size->first <= c.width && size->second <= c.height)
            << c.name << " cut at " << length;
      }
    }
  }
}

// Files whose walk through chunks, blocks or segments could stand still or
// go back: each must end, with the screen for a GIF and no size where the
// header never comes.
TEST(PictureSize, EveryWalkMovesForward) {
  using Size = std::optional<std::pair<uint64_t, uint64_t>>;
  const Size screen = std::pair(uint64_t{1}, uint64_t{1});
  struct Case {
    const char* what;
    std::string bytes;
    std::string name;
    Size size;
  };
  const Case cases[] = {
      // A chunk length whose step, 8 + length + 1 for the pad, wraps to 0
      // in 32 bits.
      {"LBM chunk of 0xfffffff8 bytes", "FORM\0\0\0\x14ILBMXXXX\xff\xff\xff\xf8"s, "a.lbm", {}},
      {"LBM chunk of 0xffffffff bytes", "FORM\0\0\0\x14PBM XXXX\xff\xff\xff\xff"s, "a.lbm", {}},
      {"JPEG segment of length 0", "\xff\xd8\xff\xe0\0\0\xff\xe0\0\0"s, "a.jpg", {}},
      {"JPEG of fill bytes", "\xff\xd8"s + std::string(1000, '\xff'), "a.jpg", {}},
      {"GIF extension cut short", "GIF89a\1\0\1\0\0\0\0\x21\xf9"s, "a.gif", screen},
      {"GIF of stray bytes", "GIF89a\1\0\1\0\0\0\0"s + std::string(1000, '\0'), "a.gif", screen},
      {"TIFF directory past the end", "II*\0"s + Le(0xfffffff0, 4), "a.tif", {}},
      {"ICO of 65535 entries", Le(0, 2) + Le(1, 2) + Le(65535, 2), "a.ico", {}},
      {"XPM without a string", "/* XPM */" + std::string(1000, ' '), "a.xpm", {}},
      {"PPM of comments", "P6" + std::string(1000, '#'), "a.ppm", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SizeOf(c.bytes, c.name), c.size) << c.what;
}

TEST(PictureSize, UnknownFormatsAndShortFilesGiveNoSize) {
  for (const std::string& bytes : {""s, "GIF"s, "not a picture"s, std::string(64, '\0')}) {
    EXPECT_FALSE(SizeOf(bytes, "file.png").has_value()) << bytes;
  }
}

// Targa files have no signature: the name decides, in any case of letters.
TEST(PictureSize, TargaIsKnownByItsName) {
  const std::string header = Le(0, 2) + "\x02"s + Zeros(9) + Le(640, 2) + Le(480, 2) + "\x20\0"s;
  EXPECT_EQ(SizeOf(header, "a.tga"), std::pair(uint64_t{640}, uint64_t{480}));
  EXPECT_EQ(SizeOf(header, "A.TGA"), std::pair(uint64_t{640}, uint64_t{480}));
  EXPECT_FALSE(SizeOf(header, "a.tg").has_value());
}

// The limits' edges: a surface's width and height, and the pixel count.
TEST(PictureSize, LimitsOfWhatImgLoaderTakes) {
  using multab_media::PictureSize;
  using multab_media::TakesPictureSize;
  struct Case {
    PictureSize size;
    bool taken;
  };
  const Case cases[] = {
      {{16383, 1}, true},    {{16384, 1}, false},
      {{1, 65535}, true},    {{1, 65536}, false},
      {{4096, 4096}, true},  {{4097, 4096}, false},
      {{16383, 1024}, true}, {{16383, 1025}, false},
      {{0, 0}, true},        {{1u << 31, 1u << 31}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TakesPictureSize(c.size), c.taken) << c.size.width << " x " << c.size.height;
  }
  EXPECT_EQ(multab_media::PictureSizeRefusal({16384, 1}),
            "a picture of 16384 x 1 pixels is larger than a surface holds");
  EXPECT_EQ(multab_media::PictureSizeRefusal({4097, 4096}),
            "a picture of 4097 x 4096 pixels is more than the 16777216 that ImgLoader takes");
}

}  // namespace
