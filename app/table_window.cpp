// The window program: a 9 x 9 multiplication table with a cursor that walks
// through it by itself, two rows of icons counting the cursor's row and
// column, and a status line showing which arrow keys are held.

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "data_dirs.h"
#include "multab.h"
#include "start_up.h"
#include "table_colors.h"
#include "table_layout.h"
#include "table_state.h"

namespace {

// Everything the program fixes, in one place with where it draws
// (table_layout.h).
constexpr int kDepth = 32;
constexpr Uint32 kVideoFlags = SDL_HWSURFACE | SDL_ANYFORMAT | SDL_DOUBLEBUF;
constexpr char kCaption[] = "SDL Window - Multiplication Table";
constexpr int kFontPoints = 16;

// The colours are table_colors.h's. The background is written to the screen
// as it is, not mapped through its pixel format.
constexpr SDL_Color SdlColor(uint32_t rgb) {
  return {static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8 & 0xff),
          static_cast<Uint8>(rgb & 0xff), 0};
}
constexpr SDL_Color kTextColor = SdlColor(kTextRgb);
constexpr SDL_Color kHeaderColor = SdlColor(kHeaderRgb);
constexpr SDL_Color kCursorColor = SdlColor(kCursorRgb);

// Without a window system SDL 1.2 falls back to drawing text art on the
// terminal, and SDL 2 under sdl12-compat to drawing nowhere; a user who
// wants that chooses the driver.
constexpr const char* kDriversWithoutDisplay[] = {"aalib", "caca", "dummy", "offscreen"};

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

#if defined(__unix__) && !defined(__APPLE__) && !defined(__EMSCRIPTEN__)
constexpr bool kXSystem = true;

// Sets SDL_VIDEODRIVER for SDL's start-up, or removes it again (null).
void SetVideoDriver(const char* name) {
  if (name != nullptr) {
    setenv("SDL_VIDEODRIVER", name, 1);
  } else {
    unsetenv("SDL_VIDEODRIVER");
  }
}
#else
constexpr bool kXSystem = false;
void SetVideoDriver(const char* /*name*/) {}
#endif

// Whether SDL, left to choose, settled on a driver that shows nothing in a
// window; it is asked only once the video has started.
bool StartedWithoutDisplay(char* driver, int size) {
  if (VideoDriverChosen() || SDL_VideoDriverName(driver, size) == nullptr) return false;
  for (const char* name : kDriversWithoutDisplay) {
    if (std::strcmp(driver, name) == 0) return true;
  }
  return false;
}

// The colours a cell can take, and the number of status lines: one for
// each set of held arrow keys.
enum CellColor { kPlainCell, kHeaderCell, kCursorCell, kCellColors };
constexpr SDL_Color kCellColor[kCellColors] = {kTextColor, kHeaderColor, kCursorColor};
constexpr int kStatusLines = 16;

// What set-up makes and clean-up releases. Every text the program draws is
// rendered once, at set-up, and drawn from here in every frame; a text that
// could not be rendered is null and not drawn.
struct Window {
  TTF_Font* font = nullptr;
  SDL_Surface* screen = nullptr;
  SDL_Surface* icon = nullptr;  // null when the icon can't be had: rows stay empty
  bool ttf_started = false;
  SDL_Surface* cells[kTableSize][kTableSize][kCellColors] = {};  // [col - 1][row - 1][colour]
  SDL_Surface* status[kStatusLines] = {};                        // by StatusLine()
};

// The status line's index for the arrow keys of `state`: bits for up,
// down, left and right, from the highest.
int StatusLine(const TableState& state) {
  return (state.arrowUp ? 8 : 0) | (state.arrowDown ? 4 : 0) | (state.arrowLeft ? 2 : 0) |
         (state.arrowRight ? 1 : 0);
}

// Renders `string` (the text buffer) in `color`, in a form that later blits
// draw quickly with the same pixels: the screen's own format, its
// background a colour key whose runs a blit skips (RLE). In the browser,
// whose SDL draws text on a canvas of its own, the render is kept as it is.
SDL_Surface* RenderText(TTF_Font* font, SDL_Color color) {
  SDL_Surface* text = TTF_RenderText_Solid(font, string, color);
#ifdef __EMSCRIPTEN__
  return text;
#else
  if (text == nullptr) return nullptr;
  SDL_Surface* kept = SDL_DisplayFormat(text);
  if (kept != nullptr) {
    const SDL_Color key = text->format->palette->colors[text->format->colorkey];
    SDL_SetColorKey(kept, SDL_SRCCOLORKEY | SDL_RLEACCEL,
                    SDL_MapRGB(kept->format, key.r, key.g, key.b));
  }
  SDL_FreeSurface(text);
  return kept;
#endif
}

// Every cell in every colour and every status line. Each is blitted once
// here, off the first frame's picture, as SDL encodes a surface's runs on
// its first blit: memory then stays as it is from the first frame on.
void RenderTexts(Window& window) {
  for (int col = 1; col <= kTableSize; ++col) {
    for (int row = 1; row <= kTableSize; ++row) {
      txtIt("%2d", col * row);
      for (int color = 0; color < kCellColors; ++color) {
        SDL_Surface* text = RenderText(window.font, kCellColor[color]);
        if (text != nullptr) SDL_BlitSurface(text, nullptr, window.screen, nullptr);
        window.cells[col - 1][row - 1][color] = text;
      }
    }
  }
  for (int line = 0; line < kStatusLines; ++line) {
    // Up, down, left, right as 0 or 1.
    txtIt("%1d %1d %1d %1d", line >> 3 & 1, line >> 2 & 1, line >> 1 & 1, line & 1);
    window.status[line] = RenderText(window.font, kTextColor);
    if (window.status[line] != nullptr) {
      SDL_BlitSurface(window.status[line], nullptr, window.screen, nullptr);
    }
  }
}

// Opens the font, starts SDL video with the window and loads the icon,
// each asset from the first of `data_dirs` that has it. Returns 0, or the
// exit status after a line on standard error saying what failed.
int SetUp(Window& window, const std::vector<std::string>& data_dirs) {
  if (TTF_Init() < 0) {
    std::fprintf(stderr, "Couldn't initialize SDL_ttf: %s\n", TTF_GetError());
    return 1;
  }
  window.ttf_started = true;
  const AssetPath font = FindAsset(data_dirs, kFontFile);
  if (!font.path.empty()) window.font = TTF_OpenFont(font.path.c_str(), kFontPoints);
  if (window.font == nullptr) {
    std::fprintf(stderr, "Couldn't open font %s: %s\n", AssetPlaces(data_dirs, kFontFile).c_str(),
                 font.path.empty() ? font.missing.c_str() : TTF_GetError());
    return 1;
  }
  // X is the window system here. Left to choose, SDL goes on from an X
  // display that it can't reach to its text art drivers, which take over
  // the terminal, or end the process when there is none, before they can be
  // told apart; so unless the user chose a driver, SDL is asked for X alone.
  const bool x_only = kXSystem && !VideoDriverChosen();
  const char* x_display = std::getenv("DISPLAY");
  if (x_only && (x_display == nullptr || *x_display == '\0')) {
    return ReportNoDisplay("DISPLAY is not set");
  }
  std::atexit(SDL_Quit);
  if (x_only) SetVideoDriver("x11");
  const bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
  if (x_only) SetVideoDriver(nullptr);
  if (!started && x_only) {
    std::string why =
        std::string("the X display ") + x_display + " can't be opened: " + SDL_GetError();
    return ReportNoDisplay(why.c_str());
  }
  if (!started) {
    std::fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
    return 1;
  }
  char driver[32] = "";
  if (StartedWithoutDisplay(driver, sizeof driver)) {
    std::string why =
        std::string("SDL reached no window system and chose its ") + driver + " driver";
    return ReportNoDisplay(why.c_str());
  }
  SDL_WM_SetCaption(kCaption, nullptr);
  window.screen = SDL_SetVideoMode(kWindowWidth, kWindowHeight, kDepth, kVideoFlags);
  if (window.screen == nullptr) {
    std::fprintf(stderr, "Couldn't set %dx%dx%d video mode: %s\n", kWindowWidth, kWindowHeight,
                 kDepth, SDL_GetError());
    return 1;
  }
  // The icon and the texts need the video mode for its format.
  RenderTexts(window);
  const AssetPath icon = FindAsset(data_dirs, kIconFile);
  if (!icon.path.empty()) {
    window.icon = ImgLoader(icon.path.c_str());
  } else {
    std::fprintf(stderr, "Missing image %s : %s\n", AssetIn(kWorkingDir, kIconFile).c_str(),
                 icon.missing.c_str());
  }
  FPS_Initialize();
  return 0;
}

void CleanUp(Window& window) {
  for (auto& col : window.cells) {
    for (auto& row : col) {
      for (SDL_Surface* text : row) SDL_FreeSurface(text);
    }
  }
  for (SDL_Surface* text : window.status) SDL_FreeSurface(text);
  SDL_FreeSurface(window.icon);
  if (window.font != nullptr) TTF_CloseFont(window.font);
  if (window.ttf_started) TTF_Quit();
}

void Blit(SDL_Surface* image, SDL_Surface* screen, int x, int y) {
  SDL_Rect where = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
  SDL_BlitSurface(image, nullptr, screen, &where);
}

void DrawIconRow(const Window& window, int count, int y) {
  if (window.icon == nullptr) return;
  for (int n = 0; n < count; ++n) Blit(window.icon, window.screen, kIconX0 + kIconDx * n, y);
}

CellColor ColorOf(int col, int row, const TableState& state) {
  CellColor color = kPlainCell;
  if (col == 1 && row == state.cursorRow) color = kHeaderCell;
  if (row == 1 && col == state.cursorCol) color = kHeaderCell;
  if (col == state.cursorCol && row == state.cursorRow) color = kCursorCell;
  return color;
}

// The whole window from nothing: background, icon rows, table, status line.
void Draw(const Window& window, const TableState& state) {
  SDL_FillRect(window.screen, nullptr, kBackground);

  // The upper icon row counts the cursor's row, the lower its column.
  DrawIconRow(window, state.cursorRow, kUpperIconY);
  DrawIconRow(window, state.cursorCol, kLowerIconY);

  // The table, column by column.
  for (int col = 1; col <= kTableSize; ++col) {
    for (int row = 1; row <= kTableSize; ++row) {
      SDL_Surface* text = window.cells[col - 1][row - 1][ColorOf(col, row, state)];
      if (text != nullptr) {
        Blit(text, window.screen, kCellX0 + kCellDx * col, kCellY0 + kCellDy * row);
      }
    }
  }

  // The held arrow keys, at (0, 0).
  if (SDL_Surface* status = window.status[StatusLine(state)]) Blit(status, window.screen, 0, 0);
}

// Where the window of `now` differs from that of `before`: the texts of the
// cells whose colour changed, the status line where it changed (the old
// text's place and the new one's), and the icons between the shorter and
// the longer of each row. At most 6 cells change (the old and the new
// cursor and their headers); a list that would overflow asks for the whole
// window instead.
constexpr int kMostChanges = 10;
struct Changes {
  SDL_Rect rects[kMostChanges];
  int count = 0;
  bool whole = false;
};

void AddRect(Changes& changes, const SDL_Surface* drawn, int x, int y, int w) {
  if (drawn == nullptr) return;
  if (changes.count == kMostChanges) {
    changes.whole = true;
    return;
  }
  changes.rects[changes.count++] = {static_cast<Sint16>(x), static_cast<Sint16>(y),
                                    static_cast<Uint16>(w), static_cast<Uint16>(drawn->h)};
}

Changes ChangesBetween(const Window& window, const TableState& before, const TableState& now) {
  Changes changes;
  for (int col = 1; col <= kTableSize; ++col) {
    for (int row = 1; row <= kTableSize; ++row) {
      if (ColorOf(col, row, before) == ColorOf(col, row, now)) continue;
      const SDL_Surface* text = window.cells[col - 1][row - 1][kPlainCell];
      AddRect(changes, text, kCellX0 + kCellDx * col, kCellY0 + kCellDy * row, text ? text->w : 0);
    }
  }
  if (StatusLine(before) != StatusLine(now)) {
    for (int line : {StatusLine(before), StatusLine(now)}) {
      const SDL_Surface* text = window.status[line];
      AddRect(changes, text, 0, 0, text ? text->w : 0);
    }
  }
  auto icons = [&](int before_count, int now_count, int y) {
    if (before_count == now_count || window.icon == nullptr) return;
    const int first = std::min(before_count, now_count);
    const int last = std::max(before_count, now_count) - 1;
    AddRect(changes, window.icon, kIconX0 + kIconDx * first, y,
            kIconDx * (last - first) + window.icon->w);
  };
  icons(before.cursorRow, now.cursorRow, kUpperIconY);
  icons(before.cursorCol, now.cursorCol, kLowerIconY);
  return changes;
}

// Shows `state`'s picture. From nothing (`shown` null) the whole window is
// drawn and flipped; else each place that differs from `shown` is drawn as
// the whole window would be, clipped to it, and only those are sent to the
// screen. A hardware screen that flips between two buffers is drawn whole,
// and so is the browser's canvas, which its SDL draws on straight away:
// clipping there is not relied on.
void Show(const Window& window, const TableState* shown, const TableState& state) {
#ifdef __EMSCRIPTEN__
  constexpr bool kAlwaysWhole = true;
#else
  constexpr bool kAlwaysWhole = false;
#endif
  Changes changes;
  if (!kAlwaysWhole && shown != nullptr && (window.screen->flags & SDL_HWSURFACE) == 0) {
    changes = ChangesBetween(window, *shown, state);
  } else {
    changes.whole = true;
  }
  if (changes.whole) {
    Draw(window, state);
    SDL_Flip(window.screen);
    return;
  }
  for (int i = 0; i < changes.count; ++i) {
    SDL_SetClipRect(window.screen, &changes.rects[i]);
    Draw(window, state);
    // What the clip kept inside the window is what changed there.
    changes.rects[i] = window.screen->clip_rect;
  }
  SDL_SetClipRect(window.screen, nullptr);
  SDL_UpdateRects(window.screen, changes.count, changes.rects);
}

// An int, as key symbols have other types in other SDL 1.2 headers.
Key KeyOf(int sym) {
  switch (sym) {
    case SDLK_UP: return Key::kUp;
    case SDLK_DOWN: return Key::kDown;
    case SDLK_LEFT: return Key::kLeft;
    case SDLK_RIGHT: return Key::kRight;
    case SDLK_ESCAPE: return Key::kEscape;
    default: return Key::kOther;
  }
}

// What the frame loop carries from one frame to the next: the table's state
// and the state that the window shows, none when it has to be drawn afresh.
struct Loop {
  TableState state;
  std::optional<TableState> shown;
};

// Every pending event, also those behind one that ends the loop. The window
// system asks for the window again (SDL_VIDEOEXPOSE) where it has lost what
// the window showed.
Loop HandleEvents(Loop loop) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        loop.state = HandleKey(loop.state, KeyOf(event.key.keysym.sym), event.type == SDL_KEYDOWN);
        break;
      case SDL_QUIT: loop.state.running = false; break;
      case SDL_VIDEOEXPOSE: loop.shown.reset(); break;
      default: break;
    }
  }
  return loop;
}

}  // namespace

extern "C" int SDL_main(int argc, char** argv) {
  // Start-up: the standard files before anything opens a file, then the
  // command line.
  TakeClosedStandardFiles();
  const std::vector<std::string> data_dirs = DataDirs(MULTAB_DATA_FROM_PROGRAM, MULTAB_DATA_DIR);
  if (std::optional<int> status = ReadCommandLine(argc, argv, data_dirs)) return *status;

  // Set-up
  Window window;
  if (int status = SetUp(window, data_dirs); status != 0) {
    CleanUp(window);
    return status;
  }

  // Frame loop: update, draw and present what changed (then wait out the
  // rest of the frame), events.
  Loop loop;
  while (loop.state.running) {
    loop.state = AdvanceFrame(loop.state);
    // Five frames in six show what the window already shows: those draw
    // and flip nothing, and cost the frame only its wait and its events.
    if (!loop.shown || !SamePicture(*loop.shown, loop.state)) {
      Show(window, loop.shown ? &*loop.shown : nullptr, loop.state);
      loop.shown = loop.state;
    }
    FPS_Fn();
    loop = HandleEvents(loop);
  }

  // Clean-up; SDL_Quit follows at exit.
  CleanUp(window);
  return 0;
}
