// Loads the picture named on the command line by the image loader, which
// has the installed decoder program decode it, and prints its size.

#include <SDL.h>
#include <multab.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: load_picture FILE\n");
    return 2;
  }
  // The picture is converted to the display's format: SDL's own display,
  // in memory, where SDL_VIDEODRIVER=dummy.
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || SDL_SetVideoMode(8, 8, 32, SDL_SWSURFACE) == nullptr) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Surface* picture = ImgLoader(argv[1]);
  if (picture == nullptr) return 1;  // ImgLoader has said why
  std::printf("%dx%d\n", picture->w, picture->h);
  SDL_FreeSurface(picture);
  SDL_Quit();
  return 0;
}
