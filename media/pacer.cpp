// Frame pacer: holds a frame loop to at most FPS frames a second.

#include <SDL.h>

#include "multab.h"

int32_t FPS = 50;
int32_t interval = 0;
uint32_t NextTick = 0;

void FPS_Initialize() {
  NextTick = 0;
  interval = 1000 / FPS;
}

void FPS_Fn() {
  // Tick differences are taken modulo 2^32 and read as signed, so a deadline
  // stays "ahead" or "behind" correctly across the clock's wrap at 49.7 days.
  if (NextTick != 0) {
    auto ahead = static_cast<int32_t>(NextTick - SDL_GetTicks());
    if (ahead > 0) {
      ahead = static_cast<int32_t>(NextTick - SDL_GetTicks());
      if (ahead > interval) ahead = interval;
      if (ahead > 0) SDL_Delay(static_cast<Uint32>(ahead));
    }
  }
  NextTick = SDL_GetTicks() + static_cast<uint32_t>(interval);
  // 0 means "no deadline"; a real deadline that lands on it moves by 1 ms.
  if (NextTick == 0) NextTick = 1;
}
