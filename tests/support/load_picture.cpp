// A program that loads one picture with ImgLoader, under SDL's dummy video:
// "surface" on standard output, or ImgLoader's own line on standard error
// and status 1. The tests copy it elsewhere to see where a program found
// outside the build tree takes its decoder from.
//   load_picture FILE

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "multab.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || SDL_SetVideoMode(64, 64, 32, SDL_SWSURFACE) == nullptr) {
    std::fprintf(stderr, "Couldn't start SDL's dummy video: %s\n", SDL_GetError());
    return 2;
  }
  SDL_Surface* image = ImgLoader(argv[1]);
  if (image != nullptr) {
    std::printf("surface\n");
    SDL_FreeSurface(image);
  }
  SDL_Quit();
  return image != nullptr ? 0 : 1;
}
