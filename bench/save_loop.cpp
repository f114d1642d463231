// Saves one file over and over, for save_kill_bench.sh to kill: the text
// alternates between two patterns of the given size, so that a check of
// the file after the kill tells a whole text from a damaged one.
//   save_loop FILE SIZE           saves until killed
//   save_loop --rate FILE SIZE    prints how many saves one second takes
//   save_loop --check FILE SIZE   exit 0 where FILE holds one whole text

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "multab.h"

namespace {

std::string Text(size_t size, char first) {
  std::string text(size, first);
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(first + i % 7);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 4 ? argv[1] : "";
  if (argc != 3 && mode != "--check" && mode != "--rate") {
    std::fprintf(stderr, "usage: save_loop [--check | --rate] FILE SIZE\n");
    return 2;
  }
  const std::string file = argv[argc - 2];
  const size_t size = std::strtoull(argv[argc - 1], nullptr, 10);
  const std::string texts[] = {Text(size, 'a'), Text(size, 'n')};
  if (mode == "--check") {
    // LOADFILE$ adds the line's end that the text lacks.
    const std::string saved = LOADFILE$(file);
    return saved == texts[0] + "\n" || saved == texts[1] + "\n" ? 0 : 1;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::seconds(1);
  for (unsigned i = 0;; ++i) {
    if (!SAVEFILE(texts[i % 2], file)) return 1;
    if (mode == "--rate" && Clock::now() >= end) {
      std::printf("%u\n", i + 1);
      return 0;
    }
  }
}
