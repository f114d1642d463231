// The shared text buffer that the window program hands to SDL_ttf.

#include <cstdarg>
#include <cstdio>

#include "multab.h"

char string[128] = {};

void txtIt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // vsnprintf cuts at sizeof string - 1 and always writes the terminating zero.
  // The analyzer misses the va_start above through va_list's array type.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  std::vsnprintf(string, sizeof string, format, args);
  va_end(args);
}
