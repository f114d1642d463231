// The media helpers against the real SDL, on its dummy video driver.

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "multab.h"
#include "support/capture.h"
#include "support/pictures.h"
#include "support/process.h"

// Every SDL_Delay that the pacer asks for is recorded, then passed on to
// SDL's own: this executable's definition takes the place of the library's.
static std::vector<Uint32> delays;
extern "C" void SDL_Delay(Uint32 ms) {
  delays.push_back(ms);
  using DelayFn = void (*)(Uint32);
  static auto real = reinterpret_cast<DelayFn>(dlsym(RTLD_NEXT, "SDL_Delay"));
  real(ms);
}

namespace {

using Clock = std::chrono::steady_clock;

class MediaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_NE(SDL_SetVideoMode(64, 64, 32, SDL_SWSURFACE), nullptr) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_Quit(); }
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override { RemoveTree(dir_); }

  // A 3 x 1 picture: black, white, red.
  std::string WritePicture() {
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 3, 1, 24, 0xff, 0xff00, 0xff0000, 0);
    auto* p = static_cast<Uint8*>(s->pixels);
    const Uint8 rgb[9] = {0, 0, 0, 255, 255, 255, 255, 0, 0};
    std::copy(rgb, rgb + 9, p);
    std::string path = dir_ + "/three.bmp";
    EXPECT_EQ(SDL_SaveBMP(s, path.c_str()), 0);
    SDL_FreeSurface(s);
    return path;
  }

  // ImgLoader(path), and what it wrote on standard error.
  std::pair<SDL_Surface*, std::string> Load(const std::string& path) {
    SDL_Surface* image = nullptr;
    std::string message = CaptureOutput(STDERR_FILENO, dir_ + "/stderr.txt",
                                        [&] { image = ImgLoader(path.c_str()); });
    return {image, message};
  }

  std::string dir_;
};

// Which of black, white and red still cover a magenta background once the
// image is blitted onto it.
std::string Opaque(SDL_Surface* image) {
  SDL_Surface* canvas = SDL_CreateRGBSurface(SDL_SWSURFACE, 3, 1, 32, 0xff0000, 0xff00, 0xff, 0);
  SDL_FillRect(canvas, nullptr, SDL_MapRGB(canvas->format, 255, 0, 255));
  SDL_BlitSurface(image, nullptr, canvas, nullptr);
  std::string shown;
  const char* names[] = {"black", "white", "red"};
  for (int x = 0; x < 3; ++x) {
    Uint32 p = static_cast<Uint32*>(canvas->pixels)[x];
    if (p != 0xff00ff) shown += std::string(shown.empty() ? "" : " ") + names[x];
  }
  SDL_FreeSurface(canvas);
  return shown;
}

TEST(TextBuffer, FormatsLikePrintf) {
  struct Case {
    std::string expected;
    void (*format)();
  };
  const Case cases[] = {
      {" 7", [] { txtIt("%2d", 7); }},
      {"81", [] { txtIt("%2d", 81); }},
      {"1 0 0 1", [] { txtIt("%1d %1d %1d %1d", 1, 0, 0, 1); }},
      {"-5|abc|x", [] { txtIt("%d|%s|%c", -5, "abc", 'x'); }},
      {"", [] { txtIt("%s", ""); }},
  };
  for (const Case& c : cases) {
    txtIt("%s", "some longer text that the next call must replace");
    c.format();
    EXPECT_EQ(std::string(string), c.expected);
  }
}

TEST(TextBuffer, CutsLongTextAt127Bytes) {
  std::string longer(300, 'x');
  txtIt("%s", longer.c_str());
  EXPECT_EQ(std::string(string), std::string(127, 'x'));
  EXPECT_EQ(string[127], '\0');
  txtIt("%s", std::string(127, 'y').c_str());
  EXPECT_EQ(std::string(string), std::string(127, 'y'));
}

TEST_F(MediaTest, FirstFrameAfterInitializeDoesNotWait) {
  FPS = 50;
  FPS_Initialize();
  EXPECT_EQ(interval, 20);
  delays.clear();
  FPS_Fn();
  EXPECT_TRUE(delays.empty());
}

TEST_F(MediaTest, LaterFramesWaitOutTheInterval) {
  FPS = 50;
  FPS_Initialize();
  FPS_Fn();
  for (int i = 0; i < 10; ++i) {
    auto start = Clock::now();
    delays.clear();
    FPS_Fn();
    // Lower bound from the clock; upper bound on what was asked for.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(19));
    for (Uint32 d : delays) EXPECT_LE(d, 20u);
  }
}

TEST_F(MediaTest, SlowFrameGetsNoWaitAndTheNextOneItsFullInterval) {
  FPS = 50;
  FPS_Initialize();
  FPS_Fn();
  usleep(30000);  // a frame that took longer than its 20 ms
  delays.clear();
  FPS_Fn();
  EXPECT_TRUE(delays.empty());
  auto start = Clock::now();
  FPS_Fn();
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(19));
}

TEST_F(MediaTest, WaitStaysWithinIntervalAcrossClockWrap) {
  FPS = 50;
  FPS_Initialize();
  // A deadline just behind the clock, across the 32-bit wrap: read as
  // unsigned it lies 49 days ahead.
  NextTick = SDL_GetTicks() - 5u;
  if (NextTick == 0) NextTick = 1;
  delays.clear();
  FPS_Fn();
  EXPECT_TRUE(delays.empty());
  // A deadline far ahead: never a sleep longer than the interval.
  NextTick = SDL_GetTicks() + 1000000u;
  delays.clear();
  FPS_Fn();
  ASSERT_EQ(delays.size(), 1u);
  EXPECT_LE(delays[0], 20u);
}

TEST_F(MediaTest, RateAbove1000NeverWaits) {
  FPS = 2000;
  FPS_Initialize();
  EXPECT_EQ(interval, 0);
  delays.clear();
  for (int i = 0; i < 5; ++i) FPS_Fn();
  EXPECT_TRUE(delays.empty());
  FPS = 50;
}

TEST_F(MediaTest, ColourKeyOfEachOverload) {
  std::string path = WritePicture();
  const char* file = path.c_str();
  struct Case {
    const char* what;
    SDL_Surface* image;
    const char* opaque;
  };
  const Case cases[] = {
      {"one argument keys black", ImgLoader(file), "white red"},
      {"flag false keys white", ImgLoader(file, false), "black red"},
      {"flag true keys white", ImgLoader(file, true), "black red"},
      {"key off", ImgLoader(file, false, 0, 0, 0, 0), "black white red"},
      {"key red", ImgLoader(file, true, 255, 0, 0, 0), "black white"},
      {"red 256 counts as 0", ImgLoader(file, true, 256, 0, 0, 0), "white red"},
      {"low 8 bits of each", ImgLoader(file, true, 511, 767, -1, 0), "black red"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.image, nullptr) << c.what;
    EXPECT_EQ(Opaque(c.image), c.opaque) << c.what;
    EXPECT_EQ(c.image->format->BitsPerPixel, SDL_GetVideoSurface()->format->BitsPerPixel);
    SDL_FreeSurface(c.image);
  }
  SDL_Surface* plain = ImgLoader(file, false, 0, 0, 0, 0);
  EXPECT_EQ(plain->flags & SDL_SRCCOLORKEY, 0u);
  SDL_FreeSurface(plain);
}

TEST_F(MediaTest, TranslucencySetsSurfaceAlpha) {
  std::string path = WritePicture();
  struct Case {
    int translucency;
    bool alpha_on;
    int alpha;
  };
  const Case cases[] = {
      {0, false, 255}, {100, true, 155}, {255, true, 0}, {256, true, 255}, {-1, true, 0}};
  for (const Case& c : cases) {
    SDL_Surface* image = ImgLoader(path.c_str(), false, 0, 0, 0, c.translucency);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ((image->flags & SDL_SRCALPHA) != 0, c.alpha_on) << c.translucency;
    EXPECT_EQ(image->format->alpha, c.alpha) << c.translucency;
    SDL_FreeSurface(image);
  }
}

TEST_F(MediaTest, MissingFileWritesOneLineAndGivesNull) {
  std::string missing = dir_ + "/no-such-picture.gif";
  auto [image, message] = Load(missing);
  EXPECT_EQ(image, nullptr);
  std::string error = SDL_GetError();
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(message, "Missing image " + missing + " : " + error + "\n");
}

// Header fields, least or most significant byte first.
std::string Le(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}
std::string Zeros(size_t bytes) { return std::string(bytes, '\0'); }
std::string Be(uint32_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}

// SDL 1.2 makes surfaces up to 16383 pixels wide and 65535 high, whose
// bytes, at 4 a pixel, fit an int. Each header below claims a size past one
// of these and must be turned away before SDL_image allocates for it.
TEST_F(MediaTest, PictureTooLargeForASurfaceIsRejectedBeforeDecoding) {
  using namespace std::string_literals;
  const std::string bitmap_info = Le(40, 4) + Le(20000, 4) + Le(40000, 4) + Le(1, 2) + Le(32, 2);
  const std::string tiff_entries =
      Le(256, 2) + Le(4, 2) + Le(1, 4) + Le(16384, 4) + Le(257, 2) + Le(3, 2) + Le(1, 4) + Le(1, 4);
  struct Case {
    std::string name;
    std::string bytes;
    std::string size;
  };
  const Case cases[] = {
      {"huge.gif", kHugeGif, "65535 x 65535"},
      {"wide-image.gif",
       "GIF89a"s + Le(1, 2) + Le(1, 2) + "\0\0\0"s +  // 1 x 1 screen, no colour table
           "\x21\xf9\x04\0\0\0\0\0"s +                // graphic control extension
           "\x2c"s + Le(0, 4) + Le(16384, 2) + Le(1, 2) + "\0\x02\x02\x4c\x01\0\x3b"s,
       "16384 x 1"},
      {"wide.png",
       "\x89PNG\r\n\x1a\n"s + Be(13, 4) + "IHDR" + Be(16384, 4) + Be(1, 4) + "\x08\x02\0\0\0"s +
           Be(0, 4),
       "16384 x 1"},
      {"many-bytes.png",
       "\x89PNG\r\n\x1a\n"s + Be(13, 4) + "IHDR" + Be(16383, 4) + Be(65535, 4) + "\x08\x02\0\0\0"s +
           Be(0, 4),
       "16383 x 65535"},
      {"top-down.bmp",  // a negative height: rows stored top down
       "BM"s + Zeros(12) + Le(40, 4) + Le(1, 4) + Le(-65536, 4) + Le(1, 2) + Le(24, 2),
       "1 x 65536"},
      {"os2.bmp", "BM"s + Zeros(12) + Le(12, 4) + Le(65535, 2) + Le(1, 2) + Le(1, 2) + Le(24, 2),
       "65535 x 1"},
      {"big.ico",
       Le(0, 2) + Le(1, 2) + Le(1, 2) + Zeros(8) + Le(bitmap_info.size(), 4) + Le(22, 4) +
           bitmap_info,
       "20000 x 40000"},
      {"wide.jpg",
       "\xff\xd8\xff\xe0"s + Be(16, 2) + "JFIF\0"s + Zeros(9) + "\xff\xc0"s + Be(17, 2) + "\x08"s +
           Be(1, 2) + Be(16384, 2) + "\x03"s,
       "16384 x 1"},
      {"wide.lbm",
       "FORM"s + Be(32, 4) + "ILBM" + "BMHD" + Be(20, 4) + Be(16384, 2) + Be(1, 2) + Zeros(16),
       "16384 x 1"},
      {"wide.pcx",
       "\x0a\x05\x01\x08"s + Le(0x8000, 2) + Le(0, 2) + Le(0x7fff, 2) + Le(0, 2) + Zeros(116),
       "65536 x 1"},
      {"wide.ppm", "P6\n# a comment\n16384 1\n255\n", "16384 x 1"},
      {"wide.xv", "P7 332\n#XVVERSION:Version 2.28\n#END_OF_COMMENTS\n16384 1 255\n", "16384 x 1"},
      {"wide.xcf", "gimp xcf file\0"s + Be(16384, 4) + Be(1, 4) + Be(0, 4), "16384 x 1"},
      {"wide.xpm", "/* XPM */\nstatic char *wide[] = {\n\"16384 1 1 1\",\n\"  c None\",\n",
       "16384 x 1"},
      {"wide-le.tif", "II*\0"s + Le(8, 4) + Le(2, 2) + tiff_entries + Le(0, 4), "16384 x 1"},
      {"wide-be.tif",
       "MM\0*"s + Be(8, 4) + Be(2, 2) + Be(256, 2) + Be(4, 2) + Be(1, 4) + Be(16384, 4) +
           Be(257, 2) + Be(3, 2) + Be(1, 4) + Be(1, 2) + Be(0, 2) + Be(0, 4),
       "16384 x 1"},
      {"lossless.webp", "RIFF"s + Le(26, 4) + "WEBPVP8L" + Le(5, 4) + "\x2f"s + Le(0x3fff, 4),
       "16384 x 1"},
      {"extended.webp",
       "RIFF"s + Le(30, 4) + "WEBPVP8X" + Le(10, 4) + Le(0, 4) + Le(16383, 3) + Le(0, 3),
       "16384 x 1"},
      {"wide.tga", Le(0, 2) + "\x02"s + Zeros(9) + Le(16384, 2) + Le(1, 2) + "\x20\0"s,
       "16384 x 1"},
  };
  for (const Case& c : cases) {
    std::string path = dir_ + "/" + c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    auto [image, message] = Load(path);
    EXPECT_EQ(image, nullptr) << c.name;
    EXPECT_EQ(message, "Missing image " + path + " : a picture of " + c.size +
                           " pixels is larger than a surface holds\n")
        << c.name;
    if (image != nullptr) SDL_FreeSurface(image);
  }
}

// The widest and the highest picture a surface holds still load.
TEST_F(MediaTest, PicturesAtTheSurfaceLimitsLoad) {
  for (auto [width, height] : {std::pair{16383, 1}, {1, 65535}}) {
    SDL_Surface* s =
        SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 24, 0xff, 0xff00, 0xff0000, 0);
    ASSERT_NE(s, nullptr) << SDL_GetError();
    std::string path = dir_ + "/limit.bmp";
    ASSERT_EQ(SDL_SaveBMP(s, path.c_str()), 0);
    SDL_FreeSurface(s);
    auto [image, message] = Load(path);
    ASSERT_NE(image, nullptr) << message;
    EXPECT_EQ(std::pair(image->w, image->h), std::pair(width, height));
    EXPECT_EQ(message, "");
    SDL_FreeSurface(image);
  }
}

}  // namespace
