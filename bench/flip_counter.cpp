// Preloaded into the window program by window_bench.sh: counts the frames
// it shows in a shared 8-byte counter, so the bench reads the frame rate
// from outside without touching the program.

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

uint64_t* MapCounter() {
  static uint64_t unused = 0;
  const char* path = std::getenv("FLIP_COUNTER_FILE");
  if (path == nullptr) return &unused;
  int fd = open(path, O_RDWR | O_CREAT, 0644);
  if (fd < 0 || ftruncate(fd, sizeof(uint64_t)) != 0) return &unused;
  void* p = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return p == MAP_FAILED ? &unused : static_cast<uint64_t*>(p);
}

}  // namespace

extern "C" int SDL_Flip(SDL_Surface* screen) {
  using FlipFn = int (*)(SDL_Surface*);
  static auto real = reinterpret_cast<FlipFn>(dlsym(RTLD_NEXT, "SDL_Flip"));
  static uint64_t* frames = MapCounter();
  __atomic_add_fetch(frames, 1, __ATOMIC_RELAXED);
  return real(screen);
}
