// What a picture load and the window program's start cost: picture_load_bench.sh
// runs it.
//   picture_load_bench load MIB LOADS PICTURE
//     touches MIB MiB, then loads PICTURE through ImgLoader LOADS times
//     (the first, which starts the decoder, apart from the later ones), and
//     forks and reaps a child up to 20 times (what a decoder forked from
//     the caller paid); prints the median, least and most milliseconds of
//     each.
//   picture_load_bench start RUNS PROGRAM COUNTER_FILE
//     starts PROGRAM (with bench/flip_counter preloaded by the caller)
//     RUNS times and prints the milliseconds until its first frame.

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "multab.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void PrintFigures(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%s %.2f %.2f %.2f\n", what, ms[ms.size() / 2], ms.front(), ms.back());
}

int Load(uint64_t mib, int loads, const char* picture) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || SDL_SetVideoMode(64, 64, 32, SDL_SWSURFACE) == nullptr) {
    return 1;
  }
  // Touched page by page, as a caller's heap is.
  std::vector<char> held(mib << 20);
  for (size_t at = 0; at < held.size(); at += 4096) held[at] = 1;
  std::vector<double> first_ms, load_ms, fork_ms;
  for (int i = 0; i < loads; ++i) {
    auto start = Clock::now();
    SDL_Surface* image = ImgLoader(picture);
    (i == 0 ? first_ms : load_ms).push_back(MillisecondsSince(start));
    if (image == nullptr) return 1;
    SDL_FreeSurface(image);
    if (fork_ms.size() == 20) continue;
    start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    fork_ms.push_back(MillisecondsSince(start));
  }
  PrintFigures("first", first_ms);
  if (!load_ms.empty()) PrintFigures("load", load_ms);
  PrintFigures("fork", fork_ms);
  return held.empty() || held[0] == 1 ? 0 : 1;
}

int Start(int runs, char* program, const char* counter_file) {
  std::vector<double> start_ms;
  for (int i = 0; i < runs; ++i) {
    int fd = open(counter_file, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, sizeof(uint64_t)) != 0) return 1;
    void* mapped = mmap(nullptr, sizeof(uint64_t), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) return 1;
    const auto* frames = static_cast<const volatile uint64_t*>(mapped);
    char* arguments[] = {program, nullptr};
    auto start = Clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, program, nullptr, nullptr, arguments, environ) != 0) return 1;
    while (*frames == 0 && MillisecondsSince(start) < 10000) usleep(100);
    start_ms.push_back(MillisecondsSince(start));
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    munmap(mapped, sizeof(uint64_t));
  }
  PrintFigures("start", start_ms);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "load") == 0) {
    return Load(std::strtoull(argv[2], nullptr, 10), std::atoi(argv[3]), argv[4]);
  }
  if (argc == 5 && std::strcmp(argv[1], "start") == 0) {
    return Start(std::atoi(argv[2]), argv[3], argv[4]);
  }
  std::fprintf(stderr,
               "usage: picture_load_bench load MIB LOADS PICTURE\n"
               "       picture_load_bench start RUNS PROGRAM COUNTER_FILE\n");
  return 2;
}
