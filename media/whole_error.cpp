#include "whole_error.h"

#include <SDL.h>

#include <cstring>

namespace multab_media {
namespace {
thread_local std::string whole;
}  // namespace

void SetWholeError(const std::string& text) {
  whole = text;
  SDL_SetError("%s", text.c_str());
}

std::string WholeError() {
  const char* kept = SDL_GetError();
  // What SDL kept is the start of the whole text unless another error
  // came since.
  const size_t length = std::strlen(kept);
  if (length > 0 && whole.size() > length && whole.compare(0, length, kept) == 0) return whole;
  return kept;
}

}  // namespace multab_media
