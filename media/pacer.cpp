// Frame pacer: holds a frame loop to at most FPS frames a second.

#include <SDL.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "multab.h"

int32_t FPS = 50;
int32_t interval = 0;
uint32_t NextTick = 0;

namespace {

// Sleeps for `ms` milliseconds if that is more than 0. In a browser the
// program runs on the page's own thread, which draws the canvas and delivers
// key events only while the program waits: there even a late frame gives
// the page its turn.
void Wait(int32_t ms) {
#ifdef __EMSCRIPTEN__
  emscripten_sleep(ms > 0 ? static_cast<unsigned>(ms) : 0);
#else
  if (ms > 0) SDL_Delay(static_cast<Uint32>(ms));
#endif
}

}  // namespace

void FPS_Initialize() {
  NextTick = 0;
  interval = 1000 / FPS;
}

void FPS_Fn() {
  // Tick differences are taken modulo 2^32 and read as signed, so a deadline
  // stays "ahead" or "behind" correctly across the clock's wrap at 49.7 days.
  int32_t ahead = 0;
  if (NextTick != 0) {
    ahead = static_cast<int32_t>(NextTick - SDL_GetTicks());
    if (ahead > interval) ahead = interval;
  }
  Wait(ahead);
  NextTick = SDL_GetTicks() + static_cast<uint32_t>(interval);
  // 0 means "no deadline"; a real deadline that lands on it moves by 1 ms.
  if (NextTick == 0) NextTick = 1;
}
