// The media helpers against the real SDL, on its dummy video driver.

#include <SDL.h>
#include <SDL_image.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "multab.h"
#include "support/capture.h"
#include "support/dummy_video.h"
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

class MediaTest : public DummyVideoTest<> {
 protected:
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

// SDL 1.2 makes surfaces up to 16383 pixels wide and 65535 high, and
// ImgLoader takes up to 2^24 pixels. Each header below claims a size past
// one of these and must be turned away before SDL_image allocates for it.
TEST_F(MediaTest, PictureTooLargeForASurfaceIsRejectedBeforeDecoding) {
  for (const DeclaredPicture& c : OversizePictures()) {
    std::string path = dir_ + "/" + c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    auto [image, message] = Load(path);
    EXPECT_EQ(image, nullptr) << c.name;
    bool surface = c.width <= 16383 && c.height <= 65535;
    EXPECT_EQ(message, "Missing image " + path + " : a picture of " + std::to_string(c.width) +
                           " x " + std::to_string(c.height) + " pixels is " +
                           (surface ? "more than the 16777216 that ImgLoader takes"
                                    : "larger than a surface holds") +
                           "\n")
        << c.name;
    if (image != nullptr) SDL_FreeSurface(image);
  }
}

// A file over 128 MiB (sparse here) is refused before it is read.
TEST_F(MediaTest, FileLargerThanImgLoaderReadsIsRefused) {
  std::string path = dir_ + "/large.bmp";
  std::ofstream(path, std::ios::binary) << "BM";
  ASSERT_EQ(truncate(path.c_str(), (off_t{128} << 20) + 1), 0);
  auto [image, message] = Load(path);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(message, "Missing image " + path +
                         " : the file is larger than the 128 MiB that ImgLoader reads\n");
}

// SDL_image's surface read in this process, keyed, made translucent and
// converted as ImgLoader does: what ImgLoader, which has it decoded in
// another process, must give.
SDL_Surface* LoadedHere(const std::string& path, bool key, int translucency) {
  SDL_Surface* image = IMG_Load(path.c_str());
  if (image == nullptr) return nullptr;
  if (key)
    SDL_SetColorKey(image, SDL_SRCCOLORKEY | SDL_RLEACCEL, SDL_MapRGB(image->format, 0, 0, 0));
  if (translucency != 0) SDL_SetAlpha(image, SDL_SRCALPHA | SDL_RLEACCEL, 255 - translucency);
  SDL_Surface* converted = SDL_DisplayFormat(image);
  SDL_FreeSurface(image);
  return converted;
}

// The surface's form and pixels, as text that a failure shows.
std::string Describe(SDL_Surface* s) {
  if (s == nullptr) return "null";
  SDL_LockSurface(s);
  const SDL_PixelFormat* f = s->format;
  std::string out = std::to_string(s->w) + "x" + std::to_string(s->h) + " bpp " +
                    std::to_string(f->BitsPerPixel) + " masks " + std::to_string(f->Rmask) + " " +
                    std::to_string(f->Gmask) + " " + std::to_string(f->Bmask) + " " +
                    std::to_string(f->Amask) + " flags " +
                    std::to_string(s->flags & (SDL_SRCCOLORKEY | SDL_SRCALPHA)) + " key " +
                    std::to_string(f->colorkey) + " alpha " + std::to_string(f->alpha) + " pixels";
  for (int y = 0; y < s->h; ++y) {
    const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    out += " " + std::string(reinterpret_cast<const char*>(row), s->w * f->BytesPerPixel);
  }
  SDL_UnlockSurface(s);
  return out;
}

// Pictures of each kind of form: a palette (with and without the GIF's own
// transparent colour), RGBA, and 24-bit RGB.
TEST_F(MediaTest, OrdinaryPicturesComeOutAsSdlImageReadsThem) {
  std::string icon = MULTAB_SOURCE_DIR "/anim/icon.gif";
  std::ifstream in(icon, std::ios::binary);
  std::string gif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(gif.substr(0x13, 3), "\x21\xf9\x04");  // a graphic control block
  gif[0x16] = 1;                                   // its transparent colour (0) in use
  std::string transparent = dir_ + "/transparent.gif";
  std::ofstream(transparent, std::ios::binary) << gif;
  const std::string files[] = {icon, transparent, MULTAB_SOURCE_DIR "/app/multab.png",
                               WritePicture()};
  for (const std::string& file : files) {
    for (auto [key, translucency] : {std::pair{true, 0}, {false, 0}, {true, 100}}) {
      SDL_Surface* loaded = ImgLoader(file.c_str(), key, 0, 0, 0, translucency);
      SDL_Surface* here = LoadedHere(file, key, translucency);
      ASSERT_NE(loaded, nullptr) << file;
      EXPECT_EQ(Describe(loaded), Describe(here))
          << file << " key " << key << " translucency " << translucency;
      SDL_FreeSurface(loaded);
      SDL_FreeSurface(here);
    }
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
