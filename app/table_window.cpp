// The window program: a 9 x 9 multiplication table with a cursor that walks
// through it by itself, two rows of icons counting the cursor's row and
// column, and a status line showing which arrow keys are held.

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame_count.h"
#include "multab.h"

namespace {

// Everything the program fixes, in one place.
constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr int kDepth = 32;
constexpr Uint32 kVideoFlags = SDL_HWSURFACE | SDL_ANYFORMAT | SDL_DOUBLEBUF;
constexpr char kCaption[] = "SDL Window - Multiplication Table";
constexpr char kFontPath[] = "./font/cour.ttf";
constexpr int kFontPoints = 16;
constexpr char kIconPath[] = "./anim/icon.gif";

// Written to the screen as it is, not mapped through its pixel format.
constexpr Uint32 kBackground = 0x221122;
constexpr SDL_Color kTextColor = {250, 250, 250, 0};
constexpr SDL_Color kHeaderColor = {25, 250, 25, 0};
constexpr SDL_Color kCursorColor = {250, 25, 25, 0};

constexpr int kTableSize = 9;
constexpr int kFramesPerStep = 6;

constexpr int kCellX0 = 30, kCellDx = 30;
constexpr int kCellY0 = 30, kCellDy = 15;
constexpr int kIconX0 = 10, kIconDx = 40;
constexpr int kUpperIconY = 200;
constexpr int kLowerIconY = 240;

// Without a window system SDL falls back to drawing text art on the
// terminal or to drawing nowhere; a user who wants that chooses the driver.
constexpr const char* kDriversWithoutDisplay[] = {"aalib", "caca", "dummy"};

bool VideoDriverChosen() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return driver != nullptr && *driver != '\0';
}

// Returns 1, the status for a program that found no display.
int ReportNoDisplay(const char* why) {
  std::fprintf(stderr,
               "No display found (%s): start the program on a desktop, or choose SDL's video "
               "driver with SDL_VIDEODRIVER, for example SDL_VIDEODRIVER=x11\n",
               why);
  return 1;
}

// Whether SDL, left to choose, settled on a driver that shows nothing in a
// window; it is asked only once the video has started.
bool StartedWithoutDisplay(char* driver, int size) {
#ifdef __EMSCRIPTEN__
  (void)driver;
  (void)size;
  return false;
#else
  if (VideoDriverChosen() || SDL_VideoDriverName(driver, size) == nullptr) return false;
  for (const char* name : kDriversWithoutDisplay) {
    if (std::strcmp(driver, name) == 0) return true;
  }
  return false;
#endif
}

void Blit(SDL_Surface* image, SDL_Surface* screen, int x, int y) {
  SDL_Rect where = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
  SDL_BlitSurface(image, nullptr, screen, &where);
}

void DrawIconRow(SDL_Surface* icon, SDL_Surface* screen, int count, int y) {
  if (icon == nullptr) return;
  for (int n = 0; n < count; ++n) Blit(icon, screen, kIconX0 + kIconDx * n, y);
}

// Renders `string` (the text buffer) and blits it; null `where` means (0, 0).
void DrawText(TTF_Font* font, SDL_Color color, SDL_Surface* screen, SDL_Rect* where) {
  SDL_Surface* text = TTF_RenderText_Solid(font, string, color);
  if (text == nullptr) return;
  // A solid render uses palette entries 0 (the colour key) and 1 (the text)
  // only, yet comes with all 256, and SDL maps every entry to the screen's
  // format on a surface's first blit: for 82 fresh texts a frame that mapping
  // was a fifth of the program's CPU time.
  SDL_Palette* palette = text->format->palette;
  if (palette != nullptr && palette->ncolors > 2) palette->ncolors = 2;
  SDL_BlitSurface(text, nullptr, screen, where);
  SDL_FreeSurface(text);
}

SDL_Color CellColor(int col, int row, int cursorCol, int cursorRow) {
  SDL_Color color = kTextColor;
  if (col == 1 && row == cursorRow) color = kHeaderColor;
  if (row == 1 && col == cursorCol) color = kHeaderColor;
  if (col == cursorCol && row == cursorRow) color = kCursorColor;
  return color;
}

}  // namespace

extern "C" int SDL_main(int /*argc*/, char** /*argv*/) {
  // Setup
  TTF_Init();
  TTF_Font* font = TTF_OpenFont(kFontPath, kFontPoints);
  if (font == nullptr) {
    std::fprintf(stderr, "Couldn't open font %s: %s\n", kFontPath, TTF_GetError());
    return 1;
  }
#if defined(__unix__) && !defined(__APPLE__) && !defined(__EMSCRIPTEN__)
  // X is the window system here; without DISPLAY, SDL would go on to the
  // text art drivers, which take over the terminal before they can be told
  // apart.
  const char* x_display = std::getenv("DISPLAY");
  if (!VideoDriverChosen() && (x_display == nullptr || *x_display == '\0')) {
    TTF_CloseFont(font);
    TTF_Quit();
    return ReportNoDisplay("DISPLAY is not set");
  }
#endif
  std::atexit(SDL_Quit);
  if (SDL_Init(SDL_INIT_VIDEO) < 0) {
    std::fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
    std::exit(1);
  }
  char driver[32] = "";
  if (StartedWithoutDisplay(driver, sizeof driver)) {
    TTF_CloseFont(font);
    TTF_Quit();
    std::string why =
        std::string("SDL reached no window system and chose its ") + driver + " driver";
    return ReportNoDisplay(why.c_str());
  }
  SDL_WM_SetCaption(kCaption, nullptr);
  SDL_Surface* screen = SDL_SetVideoMode(kWidth, kHeight, kDepth, kVideoFlags);
  if (screen == nullptr) {
    std::fprintf(stderr, "Couldn't set %dx%dx%d video mode: %s\n", kWidth, kHeight, kDepth,
                 SDL_GetError());
    return 1;
  }
  SDL_Surface* icon = ImgLoader(kIconPath);  // needs the video mode for its format
  FPS_Initialize();

  bool running = true;
  int32_t frameCount = 0;
  int32_t cursorCol = 1;
  int32_t cursorRow = 1;
  bool arrowUp = false, arrowDown = false, arrowLeft = false, arrowRight = false;

  // Main loop
  while (running) {
    // 1. Background, and the cursor's step on every 6th frame.
    frameCount = NextFrameCount(frameCount);
    SDL_FillRect(screen, nullptr, kBackground);
    if (frameCount % kFramesPerStep == 1) ++cursorCol;
    if (cursorCol > kTableSize) {
      cursorCol = 1;
      ++cursorRow;
    }
    if (cursorRow > kTableSize) cursorRow = 1;

    // 2. Icon rows: the upper counts the cursor's row, the lower its column.
    DrawIconRow(icon, screen, cursorRow, kUpperIconY);
    DrawIconRow(icon, screen, cursorCol, kLowerIconY);

    // 3. The table, column by column.
    for (int col = 1; col <= kTableSize; ++col) {
      for (int row = 1; row <= kTableSize; ++row) {
        txtIt("%2d", col * row);
        SDL_Rect where = {static_cast<Sint16>(kCellX0 + kCellDx * col),
                          static_cast<Sint16>(kCellY0 + kCellDy * row), 0, 0};
        DrawText(font, CellColor(col, row, cursorCol, cursorRow), screen, &where);
      }
    }

    // 4. Status line: the held arrow keys as 0 or 1, up, down, left, right.
    txtIt("%1d %1d %1d %1d", arrowUp ? 1 : 0, arrowDown ? 1 : 0, arrowLeft ? 1 : 0,
          arrowRight ? 1 : 0);
    DrawText(font, kTextColor, screen, nullptr);

    // 5. Show the frame and wait out the rest of its 20 ms.
    SDL_Flip(screen);
    FPS_Fn();

    // 6. Every pending event, also those behind one that ends the loop.
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          bool down = event.type == SDL_KEYDOWN;
          switch (event.key.keysym.sym) {
            case SDLK_UP: arrowUp = down; break;
            case SDLK_DOWN: arrowDown = down; break;
            case SDLK_LEFT: arrowLeft = down; break;
            case SDLK_RIGHT: arrowRight = down; break;
            case SDLK_ESCAPE:
              if (down) running = false;
              break;
            default: break;
          }
          break;
        }
        case SDL_QUIT: running = false; break;
        default: break;
      }
    }
  }
  return 0;
}
