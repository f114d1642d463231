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

// SDL 1.2 makes surfaces up to 16383 pixels wide and 65535 high, whose
// bytes, at 4 a pixel, fit an int. Each header below claims a size past one
// of these and must be turned away before SDL_image allocates for it.
TEST_F(MediaTest, PictureTooLargeForASurfaceIsRejectedBeforeDecoding) {
  for (const DeclaredPicture& c : OversizePictures()) {
    std::string path = dir_ + "/" + c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    auto [image, message] = Load(path);
    EXPECT_EQ(image, nullptr) << c.name;
    EXPECT_EQ(message, "Missing image " + path + " : a picture of " + std::to_string(c.width) +
                           " x " + std::to_string(c.height) +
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
