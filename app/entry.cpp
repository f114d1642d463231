// Process entry for platforms where SDL supplies none of its own.

#include "multab.h"

int main(int argc, char** argv) { return SDL_main(argc, argv); }
