// LOADFILE$ and SAVEFILE side by side with the raw system calls that bound
// them, on files in the page cache. Prints the ratios at the end.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "multab.h"

namespace {

namespace fs = std::filesystem;

std::string MakeLines(size_t size, bool final_line_feed) {
  std::mt19937 random(3);
  std::string text;
  text.reserve(size + 128);
  while (text.size() < size) {
    size_t length = 60 + random() % 41;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + random() % 26);
    text += '\n';
  }
  text.resize(size);
  text.back() = final_line_feed ? '\n' : 'z';
  return text;
}

struct File {
  std::string name;
  std::string path;
  size_t size;
};

std::vector<File>& Files() {
  static std::vector<File> files;
  return files;
}

// The limit: read() of the whole file in 128 KiB blocks into one buffer.
size_t RawRead(const std::string& path) {
  static std::vector<char> block(128 << 10);
  int fd = open(path.c_str(), O_RDONLY);
  size_t total = 0;
  for (ssize_t n; (n = read(fd, block.data(), block.size())) > 0;) total += static_cast<size_t>(n);
  close(fd);
  return total;
}

// Reading into a string that is zero-filled first.
std::string ZeroFilledRead(const std::string& path) {
  std::string s(fs::file_size(path), '\0');
  int fd = open(path.c_str(), O_RDONLY);
  size_t done = 0;
  for (ssize_t n; done < s.size() && (n = read(fd, &s[done], s.size() - done)) > 0;) {
    done += static_cast<size_t>(n);
  }
  close(fd);
  return s;
}

// The plain loop for what LOADFILE$ returns: each line read with
// std::getline and a line feed after it, the last one too.
std::string GetlineLoop(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string result, line;
  while (std::getline(in, line)) {
    result += line;
    result += LF;
  }
  return result;
}

std::map<std::string, double> seconds;

void Register(const std::string& name, size_t bytes, std::function<void()> body) {
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
    for (auto _ : state) body();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  });
}

class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // By default large blocks come from the heap and stay there, so that every
  // row measures its own work on memory that is already mapped. With
  // --fresh-memory malloc is left as it is and every large block is mapped
  // afresh, as in a program that loads a big file once.
  bool fresh = argc > 1 && std::string(argv[1]) == "--fresh-memory";
  if (fresh) {
    argv[1] = argv[0];  // the flag is not Google Benchmark's
    ++argv;
    --argc;
  } else {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
  }
  fs::path dir = fs::temp_directory_path() / ("multab-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (auto [name, size, final_lf] : {std::tuple{"256MiB_lines", size_t{256} << 20, true},
                                      {"64MiB_no_final_lf", size_t{64} << 20, false}}) {
    std::string path = (dir / name).string();
    if (!SAVEFILE(MakeLines(size, final_lf), path)) return 1;
    Files().push_back({name, path, size});
  }
  static const std::string text = MakeLines(size_t{64} << 20, true);
  std::string out = (dir / "saved").string();

  for (const File& f : Files()) {
    Register("load/raw_read/" + f.name, f.size, [=] { benchmark::DoNotOptimize(RawRead(f.path)); });
    Register("load/multab/" + f.name, f.size, [=] {
      std::string s = LOADFILE$(f.path);
      benchmark::DoNotOptimize(s.data());
    });
    Register("load/zero_filled/" + f.name, f.size, [=] {
      std::string s = ZeroFilledRead(f.path);
      benchmark::DoNotOptimize(s.data());
    });
  }
  // The line-by-line loop last: its many small blocks break up the heap that
  // the other rows reuse from one iteration to the next.
  for (const File& f : Files()) {
    Register("load/getline/" + f.name, f.size, [=] {
      std::string s = GetlineLoop(f.path);
      benchmark::DoNotOptimize(s.data());
    });
  }
  Register("save/copy_and_write/64MiB", text.size(), [=] {
    std::string copy = text;
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(write(fd, copy.data(), copy.size()));
    close(fd);
  });
  // The same safe replace by hand: a new file beside the old one, one
  // write() and a rename over the old one, which is kept whole until then.
  const std::string beside = (dir / ".saved.new").string();
  Register("save/write_and_rename/64MiB", text.size(), [=] {
    int fd = open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    benchmark::DoNotOptimize(write(fd, text.data(), text.size()));
    close(fd);
    rename(beside.c_str(), out.c_str());
  });
  Register("save/multab/64MiB", text.size(),
           [=] { benchmark::DoNotOptimize(SAVEFILE(text, out)); });

  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  auto ratio = [](const std::string& a, const std::string& b) {
    return seconds.count(a) && seconds.count(b) ? seconds[a] / seconds[b] : 0.0;
  };
  std::printf("\nRatios to the limit (lower is better), %s:\n",
              fresh ? "every block mapped afresh" : "large blocks reused from the heap");
  for (const File& f : Files()) {
    std::printf(
        "  %-20s LOADFILE$ %.2fx raw read()   zero-filled %.2fx   getline loop %.2fx"
        "   (target LOADFILE$ <= 1.3)\n",
        f.name.c_str(), ratio("load/multab/" + f.name, "load/raw_read/" + f.name),
        ratio("load/zero_filled/" + f.name, "load/raw_read/" + f.name),
        ratio("load/getline/" + f.name, "load/raw_read/" + f.name));
  }
  std::printf(
      "  %-20s SAVEFILE %.2fx a new file, one write() and a rename   (target <= 1.1)"
      "   %.2fx a copy plus one write() in place\n",
      "64MiB", ratio("save/multab/64MiB", "save/write_and_rename/64MiB"),
      ratio("save/multab/64MiB", "save/copy_and_write/64MiB"));
  fs::remove_all(dir);
}
