// Two builds of the string library side by side in one process: the large-
// text rows of strings_bench.cpp, each row's function taken from both shared
// libraries and called in turn on the same input buffers, so that both
// builds meet the same caches, the same memory and the same load of the
// machine. Prints each row's new time over the old one: the median of the
// ratios of pairs of calls made one right after the other, in an order that
// a coin picks for each pair, with the quartiles of those ratios.
// --old-kernels and --new-kernels load each library with MULTAB_KERNELS set
// to a kernel set's name, so that two sets of one build can meet (give the
// same library under two file names: one file is loaded once).
//   strings_side_by_side OLD.so NEW.so [--old-kernels SET] [--new-kernels SET]
//                        [--runs N] [--seconds S] [ROW_REGEX]
// bench/strings_side_by_side.sh builds the two libraries from their trees.

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "string_workloads.h"

namespace {

using string_workloads::A63b;
using string_workloads::AllA;
using string_workloads::English;
using string_workloads::kAbsent19;
using string_workloads::kNoMatchNeedle;
using string_workloads::Needle43;
using string_workloads::Padded;
using string_workloads::Sparse;

// The public functions that the rows call, by their names in the shared
// library (the Itanium C++ ABI's mangling of include/multab.h's
// declarations). The bench doesn't include the header, so that nothing of
// either build is compiled into it.
using Instr = int32_t (*)(std::string_view, std::string_view, uint64_t);
using ReplaceCopy = std::string (*)(const std::string&, std::string_view, std::string_view);
using ReplaceMoved = std::string (*)(std::string&&, std::string_view, std::string_view);
using OfText = std::string (*)(const std::string&);
using Enc = std::string (*)(std::string_view, int32_t, int32_t);

struct Library {
  Instr instr;
  ReplaceCopy replace_copy;
  ReplaceMoved replace_moved;
  OfText upper, lower, mixed, ltrim, rtrim, trim, reverse;
  Enc enc;
};

void* Symbol(void* handle, const char* path, const char* name) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "%s has no %s\n", path, name);
    std::exit(2);
  }
  return symbol;
}

// RTLD_LOCAL keeps each library's symbols to itself: neither binds to the
// other's. A library picks its kernel set as it is loaded, from
// MULTAB_KERNELS: `kernels`, or its best where that is empty.
Library Open(const char* path, const std::string& kernels) {
  if (kernels.empty()) {
    unsetenv("MULTAB_KERNELS");
  } else {
    setenv("MULTAB_KERNELS", kernels.c_str(), 1);
  }
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "Couldn't load %s: %s\n", path, dlerror());
    std::exit(2);
  }
  static void* first = nullptr;
  if (handle == first) {
    std::fprintf(stderr, "%s is loaded already: give the second library another file name\n", path);
    std::exit(2);
  }
  first = handle;
  auto get = [&](const char* name) { return Symbol(handle, path, name); };
  constexpr const char* kString = "NSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE";
  auto of_text = [&](const char* name) {
    return reinterpret_cast<OfText>(get(("_Z" + std::string(name) + "RK" + kString).c_str()));
  };
  Library l{};
  // INSTR is inline in the header of later builds, which export what it
  // calls for every search but a byte's; on these long texts that finds a
  // byte by the same memchr as the inline part.
  void* instr = dlsym(handle, "_Z5INSTRSt17basic_string_viewIcSt11char_traitsIcEES2_m");
  if (instr == nullptr) {
    instr =
        get("_ZN13multab_detail14InstrInLibraryESt17basic_string_viewIcSt11char_traitsIcEES3_m");
  }
  l.instr = reinterpret_cast<Instr>(instr);
  l.replace_copy = reinterpret_cast<ReplaceCopy>(
      get("_Z8REPLACE$RKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEESt17basic_string_"
          "viewIcS2_ES8_"));
  l.replace_moved = reinterpret_cast<ReplaceMoved>(
      get("_Z8REPLACE$ONSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEESt17basic_string_"
          "viewIcS2_ES7_"));
  l.upper = of_text("6UCASE$");
  l.lower = of_text("6LCASE$");
  l.mixed = of_text("6MCASE$");
  l.ltrim = of_text("6LTRIM$");
  l.rtrim = of_text("6RTRIM$");
  l.trim = of_text("5TRIM$");
  l.reverse = of_text("8REVERSE$");
  l.enc = reinterpret_cast<Enc>(get("_Z4ENC$B5cxx11St17basic_string_viewIcSt11char_traitsIcEEii"));
  return l;
}

using Clock = std::chrono::steady_clock;

// A row: one call of the library's function, timed from the call to the
// result's release (as strings_bench.cpp's rows are), with the result
// handed to `keep` first. What a call's argument needs made beforehand
// (a text to move in) is made outside the time.
struct Row {
  std::string name;
  std::function<double(const Library&, const std::function<void(const std::string&)>& keep)> call;
};

template <typename F>
double Timed(F f, const std::function<void(const std::string&)>& keep) {
  auto start = Clock::now();
  {
    auto result = f();
    if constexpr (std::is_same_v<decltype(result), std::string>) {
      keep(result);
    } else {
      keep(std::to_string(result));
    }
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

std::vector<Row> Rows() {
  std::vector<Row> rows;
  auto add = [&](std::string name, auto call) {
    rows.push_back({std::move(name), [call](const Library& l, const auto& keep) {
                      return Timed([&] { return call(l); }, keep);
                    }});
  };
  add("instr/multab/absent19", [](const Library& l) { return l.instr(English(), kAbsent19, 0); });
  add("instr/multab/needle43", [](const Library& l) { return l.instr(English(), Needle43(), 0); });
  add("instr/multab/a63b", [](const Library& l) { return l.instr(A63b(), kNoMatchNeedle, 0); });
  add("instr/multab/absent1", [](const Library& l) { return l.instr(English(), "\x01", 0); });
  struct Replace {
    const char* name;
    const std::string* text;
    std::string search, replacement;
  };
  static const Replace replaces[] = {
      {"equal", &English(), "the", "THE"},        {"shrinking", &English(), ", ", ","},
      {"dense_growing", &English(), " ", "  "},   {"sparse_growing", &Sparse(), "QQQ", "QQQQ"},
      {"no_match", &AllA(), kNoMatchNeedle, "x"},
  };
  for (const Replace& r : replaces) {
    rows.push_back(
        {std::string("replace/multab/") + r.name, [&r](const Library& l, const auto& keep) {
           std::string text = *r.text;
           return Timed([&] { return l.replace_moved(std::move(text), r.search, r.replacement); },
                        keep);
         }});
    add(std::string("replace/multab_copy/") + r.name,
        [&r](const Library& l) { return l.replace_copy(*r.text, r.search, r.replacement); });
  }
  add("case/multab/upper", [](const Library& l) { return l.upper(English()); });
  add("case/multab/lower", [](const Library& l) { return l.lower(English()); });
  add("case/multab/mixed", [](const Library& l) { return l.mixed(English()); });
  add("trim/multab/left", [](const Library& l) { return l.ltrim(Padded()); });
  add("trim/multab/right", [](const Library& l) { return l.rtrim(Padded()); });
  add("trim/multab/both", [](const Library& l) { return l.trim(Padded()); });
  add("reverse/multab/english", [](const Library& l) { return l.reverse(English()); });
  add("enc/multab/quote", [](const Library& l) { return l.enc(English(), 34, 34); });
  return rows;
}

double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

struct Figures {
  double ratio, q1, q3, old_us, new_us;
  size_t pairs;
};

// Pairs of calls until `seconds` have passed and at least kMinPairs were
// made, after a few that warm the caches and are not counted.
Figures Measure(const Row& row, const Library& old_lib, const Library& new_lib, double seconds,
                std::mt19937& coin) {
  constexpr size_t kWarmPairs = 3, kMinPairs = 21, kMaxPairs = 5001;
  auto ignore = [](const std::string&) {};
  std::vector<double> ratios, olds, news;
  auto start = Clock::now();
  for (size_t i = 0; i < kWarmPairs + kMaxPairs; ++i) {
    double t_old, t_new;
    if (coin() & 1) {
      t_old = row.call(old_lib, ignore);
      t_new = row.call(new_lib, ignore);
    } else {
      t_new = row.call(new_lib, ignore);
      t_old = row.call(old_lib, ignore);
    }
    if (i < kWarmPairs) continue;
    ratios.push_back(t_new / t_old);
    olds.push_back(t_old);
    news.push_back(t_new);
    if (ratios.size() >= kMinPairs &&
        std::chrono::duration<double>(Clock::now() - start).count() >= seconds) {
      break;
    }
  }
  return {Quantile(ratios, 0.5), Quantile(ratios, 0.25), Quantile(ratios, 0.75),
          Quantile(olds, 0.5),   Quantile(news, 0.5),    ratios.size()};
}

// The two builds must agree on each row's result before it is timed.
bool SameResults(const Row& row, const Library& old_lib, const Library& new_lib) {
  std::string results[2];
  row.call(old_lib, [&](const std::string& r) { results[0] = r; });
  row.call(new_lib, [&](const std::string& r) { results[1] = r; });
  return results[0] == results[1];
}

}  // namespace

int main(int argc, char** argv) {
  // As in strings_bench.cpp: large blocks from the heap, kept there.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  std::vector<std::string> args(argv + 1, argv + argc);
  int runs = 3;
  double seconds = 1.0;
  std::string old_kernels, new_kernels;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--old-kernels" && i + 1 < args.size()) {
      old_kernels = args[++i];
    } else if (args[i] == "--new-kernels" && i + 1 < args.size()) {
      new_kernels = args[++i];
    } else if (args[i] == "--runs" && i + 1 < args.size()) {
      runs = std::atoi(args[++i].c_str());
    } else if (args[i] == "--seconds" && i + 1 < args.size()) {
      seconds = std::atof(args[++i].c_str());
    } else {
      rest.push_back(args[i]);
    }
  }
  if (rest.size() < 2 || rest.size() > 3 || runs < 1) {
    std::fprintf(stderr,
                 "usage: %s OLD.so NEW.so [--old-kernels SET] [--new-kernels SET] [--runs N]\n"
                 "       [--seconds S] [ROW_REGEX]\n"
                 "Prints each row's time with NEW over its time with OLD.\n",
                 argv[0]);
    return 2;
  }
  // The sets that each library is asked for, MULTAB_KERNELS's where no
  // option names one; a library that can't run its set says so on stderr
  // as it is loaded, and uses its best.
  const char* const in_environment = std::getenv("MULTAB_KERNELS");
  const std::string asked = in_environment == nullptr ? "" : in_environment;
  if (old_kernels.empty()) old_kernels = asked;
  if (new_kernels.empty()) new_kernels = asked;
  std::printf("kernel sets: old %s, new %s\n",
              old_kernels.empty() ? "its best" : old_kernels.c_str(),
              new_kernels.empty() ? "its best" : new_kernels.c_str());
  const Library old_lib = Open(rest[0].c_str(), old_kernels);
  const Library new_lib = Open(rest[1].c_str(), new_kernels);
  const std::regex pattern(rest.size() == 3 ? rest[2] : "");
  std::vector<Row> rows;
  for (Row& row : Rows()) {
    if (std::regex_search(row.name, pattern)) rows.push_back(std::move(row));
  }
  for (const Row& row : rows) {
    if (!SameResults(row, old_lib, new_lib)) {
      std::fprintf(stderr, "%s: the two builds' results differ\n", row.name.c_str());
      return 1;
    }
  }
  std::mt19937 coin(12);
  std::vector<std::vector<double>> ratios(rows.size());
  for (int run = 1; run <= runs; ++run) {
    std::printf("run %d of %d\n%-36s %9s %15s %10s %10s %6s\n", run, runs, "row", "new / old",
                "quartiles", "old µs", "new µs", "pairs");
    for (size_t r = 0; r < rows.size(); ++r) {
      Figures f = Measure(rows[r], old_lib, new_lib, seconds, coin);
      ratios[r].push_back(f.ratio);
      std::printf("%-36s %9.3f %7.3f-%7.3f %10.1f %10.1f %6zu\n", rows[r].name.c_str(), f.ratio,
                  f.q1, f.q3, f.old_us, f.new_us, f.pairs);
      std::fflush(stdout);
    }
  }
  std::printf("\n| row |");
  for (int run = 1; run <= runs; ++run) std::printf(" run %d |", run);
  std::printf("\n|---|");
  for (int run = 1; run <= runs; ++run) std::printf("---|");
  std::printf("\n");
  for (size_t r = 0; r < rows.size(); ++r) {
    std::printf("| `%s` |", rows[r].name.c_str());
    for (double ratio : ratios[r]) std::printf(" %.3f |", ratio);
    std::printf("\n");
  }
}
