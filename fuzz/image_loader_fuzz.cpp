// ImgLoader on any bytes as a picture file, named for a Targa file or not
// by the first byte: whatever SDL_image does with them, the call must
// return, and give null or a surface that ImgLoader's limits allow. SDL
// runs on its dummy video driver.

#include <SDL.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz_input.h"
#include "multab.h"

#if defined(__SANITIZE_ADDRESS__)
#define MULTAB_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MULTAB_FUZZ_ASAN 1
#endif
#endif
#if defined(MULTAB_FUZZ_ASAN)
#include <pthread.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

std::string folder;

void RemoveFolder() {
  for (const char* name : {"/picture.tga", "/picture.img"}) unlink((folder + name).c_str());
  rmdir(folder.c_str());
}

#if defined(MULTAB_FUZZ_ASAN)
// A report in the decoding child (SDL_image is not instrumented, but
// AddressSanitizer's checks of memcpy and the like run in it) ends that
// child alone, as ImgLoader expects. The fuzzer's crash handling, which the
// child inherits, is for the fuzzer's own process: the child's reports go
// to its standard error, which ImgLoader sends nowhere.
void QuietChild() {
  __sanitizer_set_death_callback(+[] {});
  __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(STDERR_FILENO)));
}
#endif

void Start() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || SDL_SetVideoMode(64, 64, 32, SDL_SWSURFACE) == nullptr) {
    std::abort();
  }
  char path[] = "/tmp/image_loader_fuzz.XXXXXX";
  if (mkdtemp(path) == nullptr) std::abort();
  folder = path;
  std::atexit(RemoveFolder);
#if defined(MULTAB_FUZZ_ASAN)
  pthread_atfork(nullptr, nullptr, QuietChild);
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    Start();
    started = true;
  }
  bool targa = size > 0 && (data[0] & 1) != 0;
  if (size > 0) {
    ++data;
    --size;
  }
  std::string path = folder + (targa ? "/picture.tga" : "/picture.img");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << TakeRest(data, size);
  SDL_Surface* image = ImgLoader(path.c_str());
  if (image != nullptr) {
    auto pixels = static_cast<uint64_t>(image->w) * static_cast<uint64_t>(image->h);
    if (image->w > 16383 || image->h > 65535 || pixels > (uint64_t{1} << 24)) {
      std::abort();
    }
    SDL_FreeSurface(image);
  }
  return 0;
}
