// Image loader: a picture file as a surface in the display's format.

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>

#include "multab.h"

SDL_Surface* ImgLoader(const char* file, bool colorKey, int red, int green, int blue,
                       int translucency) {
  SDL_Surface* image = IMG_Load(file);
  if (image == nullptr) {
    std::fprintf(stderr, "Missing image %s : %s\n", file, SDL_GetError());
    return nullptr;
  }
  if (colorKey) {
    Uint32 key = SDL_MapRGB(image->format, static_cast<Uint8>(red), static_cast<Uint8>(green),
                            static_cast<Uint8>(blue));
    SDL_SetColorKey(image, SDL_SRCCOLORKEY | SDL_RLEACCEL, key);
  }
  if (translucency != 0) {
    SDL_SetAlpha(image, SDL_SRCALPHA | SDL_RLEACCEL,
                 static_cast<Uint8>(255u - static_cast<unsigned>(translucency)));
  }
  SDL_Surface* converted = SDL_DisplayFormat(image);
  SDL_FreeSurface(image);
  return converted;
}

SDL_Surface* ImgLoader(const char* file) { return ImgLoader(file, true, 0, 0, 0, 0); }

SDL_Surface* ImgLoader(const char* file, bool /*flag*/) {
  return ImgLoader(file, true, 255, 255, 255, 0);
}
