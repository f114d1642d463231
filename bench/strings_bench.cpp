// The string library side by side with its limits (a memcpy or memchr of the
// same bytes), the plain loops that the tests check it against
// (tests/reference/), and peer libraries where they are installed (Abseil,
// Boost) or fetched (StringZilla, a copy for this machine and its AVX2 copy).
// The kernel set in use (MULTAB_KERNELS) is in the output's context.
// bench/strings_ratios.py turns the timings into the ratios that docs/performance.md
// quotes.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernels.h"
#include "multab.h"
#include "reference.h"
#include "string_workloads.h"
#include "stringzilla_peer.h"

#if MULTAB_BENCH_ABSL
#include <absl/strings/ascii.h>
#include <absl/strings/str_replace.h>
#endif
#if MULTAB_BENCH_BOOST
#include <boost/algorithm/string/replace.hpp>
#include <boost/algorithm/string/trim.hpp>
#endif

namespace {

using string_workloads::A63b;
using string_workloads::AllA;
using string_workloads::English;
using string_workloads::kAbsent19;
using string_workloads::kAllASize;
using string_workloads::kEnglishSize;
using string_workloads::kNoMatchNeedle;
using string_workloads::Needle43;
using string_workloads::Padded;
using string_workloads::Sparse;

// The plain search on copies of its arguments, as a function that takes
// its strings by value makes them.
int64_t LiteralInstr(std::string s, std::string t, uint64_t start) {
  return multab_reference::Instr(s, t, start);
}

std::string LiteralEnc(std::string s, int32_t open, int32_t close) {
  std::stringstream out;
  out << static_cast<char>(open) << s << static_cast<char>(close);
  return out.str();
}

void Run(benchmark::State& state, size_t bytes, const std::function<void()>& body) {
  for (auto _ : state) body();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Keeps a result from being optimized away: a string's bytes, or a number.
void Keep(const std::string& result) { benchmark::DoNotOptimize(result.data()); }
template <typename T>
void Keep(T result) {
  benchmark::DoNotOptimize(result);
}

// A row that calls `call` over and over and keeps each result, counting
// `bytes` of input a call.
template <typename Call>
void Row(const std::string& name, size_t bytes, Call call) {
  benchmark::RegisterBenchmark(
      name.c_str(), [bytes, call](benchmark::State& s) { Run(s, bytes, [&] { Keep(call()); }); });
}

// The limits: a copy of the same bytes into a new string, and a memchr for
// a byte that is not there.
void RegisterLimits() {
  for (auto [name, text] : {std::pair{"english", &English()}, {"all_a", &AllA()}}) {
    Row(std::string("limit/copy/") + name, text->size(), [text = text] { return *text; });
    Row(std::string("limit/memchr/") + name, text->size(),
        [text = text] { return std::memchr(text->data(), '\x01', text->size()); });
  }
}

struct ReplaceWorkload {
  const char* name;
  const std::string* text;
  std::string search, replacement;
  size_t literal_bytes;  // the quadratic literal algorithm runs on a prefix
};

void RegisterReplace() {
  static const ReplaceWorkload workloads[] = {
      {"equal", &English(), "the", "THE", kEnglishSize},
      {"dense_growing", &English(), " ", "  ", 256 << 10},
      {"shrinking", &English(), ", ", ",", 1 << 20},
      {"sparse_growing", &Sparse(), "QQQ", "QQQQ", kEnglishSize},
      {"no_match", &AllA(), kNoMatchNeedle, "x", kAllASize},
  };
  for (const ReplaceWorkload& w : workloads) {
    std::string base = std::string("/") + w.name;
    // The text moved in, as a caller that no longer needs it passes it ...
    benchmark::RegisterBenchmark(("replace/multab" + base).c_str(), [&w](benchmark::State& s) {
      for (auto _ : s) {
        s.PauseTiming();
        std::string text = *w.text;
        s.ResumeTiming();
        std::string r = REPLACE$(std::move(text), w.search, w.replacement);
        benchmark::DoNotOptimize(r.data());
      }
      s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * w.text->size()));
    });
    // ... and copied in, as one that keeps it.
    Row("replace/multab_copy" + base, w.text->size(),
        [&w] { return REPLACE$(*w.text, w.search, w.replacement); });
    const std::string* prefix = new std::string(w.text->substr(0, w.literal_bytes));
    Row("replace/literal" + base, prefix->size(),
        [&w, prefix] { return multab_reference::Replace(*prefix, w.search, w.replacement); });
#if MULTAB_BENCH_ABSL
    Row("replace/absl" + base, w.text->size(), [&w] {
      return absl::StrReplaceAll(*w.text, {{w.search, w.replacement}});
    });
#endif
#if MULTAB_BENCH_BOOST
    Row("replace/boost" + base, w.text->size(),
        [&w] { return boost::algorithm::replace_all_copy(*w.text, w.search, w.replacement); });
#endif
    // replace_all on a string of its own made from the caller's.
    for (const StringZillaPeer* sz : StringZillas()) {
      benchmark::RegisterBenchmark(
          ("replace/" + std::string(sz->name) + base).c_str(), [&w, sz](benchmark::State& s) {
            for (auto _ : s) {
              StringZillaString r(*sz, *w.text, w.search, w.replacement);
              benchmark::DoNotOptimize(r.view().data());
            }
            s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * w.text->size()));
          });
    }
  }
}

void RegisterInstr() {
  static const std::string& needle43 = Needle43();
  Row("instr/multab/needle43", kEnglishSize, [] { return INSTR(English(), needle43, 0); });
  Row("instr/literal/needle43", kEnglishSize, [] { return LiteralInstr(English(), needle43, 0); });

  // "a" x 63 then "b", at the very end of all-"a" text.
  static const std::string& haystack = A63b();
  static const std::string& needle = kNoMatchNeedle;
  auto reg = [](const char* name, std::function<size_t()> search) {
    Row(name, haystack.size(), search);
  };
  reg("instr/multab/a63b", [] { return static_cast<size_t>(INSTR(haystack, needle, 0)); });
  reg("instr/literal/a63b", [] { return static_cast<size_t>(LiteralInstr(haystack, needle, 0)); });
  reg("instr/memmem/a63b", [] {
    return reinterpret_cast<size_t>(
        memmem(haystack.data(), haystack.size(), needle.data(), needle.size()));
  });
  reg("instr/std_default_searcher/a63b", [] {
    return static_cast<size_t>(std::search(haystack.begin(), haystack.end(),
                                           std::default_searcher(needle.begin(), needle.end())) -
                               haystack.begin());
  });
  reg("instr/std_boyer_moore/a63b", [] {
    return static_cast<size_t>(
        std::search(haystack.begin(), haystack.end(),
                    std::boyer_moore_searcher(needle.begin(), needle.end())) -
        haystack.begin());
  });
  for (const StringZillaPeer* sz : StringZillas()) {
    Row("instr/" + std::string(sz->name) + "/a63b", haystack.size(),
        [sz] { return sz->find(haystack.data(), haystack.size(), needle.data(), needle.size()); });
    Row("instr/" + std::string(sz->name) + "/needle43", kEnglishSize, [sz] {
      return sz->find(English().data(), English().size(), needle43.data(), needle43.size());
    });
  }
  reg("instr/std_boyer_moore_horspool/a63b", [] {
    return static_cast<size_t>(
        std::search(haystack.begin(), haystack.end(),
                    std::boyer_moore_horspool_searcher(needle.begin(), needle.end())) -
        haystack.begin());
  });
}

void RegisterAbsent() {
  Row("instr/multab/absent19", kEnglishSize, [] { return INSTR(English(), kAbsent19, 0); });
  Row("instr/memmem/absent19", kEnglishSize, [] {
    return memmem(English().data(), English().size(), kAbsent19.data(), kAbsent19.size());
  });
  Row("instr/std_find/absent19", kEnglishSize, [] { return English().find(kAbsent19); });
  // One byte that the text does not hold, the limit's own search.
  Row("instr/multab/absent1", kEnglishSize, [] { return INSTR(English(), "\x01", 0); });
  for (const StringZillaPeer* sz : StringZillas()) {
    Row("instr/" + std::string(sz->name) + "/absent19", kEnglishSize, [sz] {
      return sz->find(English().data(), English().size(), kAbsent19.data(), kAbsent19.size());
    });
    Row("instr/" + std::string(sz->name) + "/absent1", kEnglishSize,
        [sz] { return sz->find_byte(English().data(), English().size(), '\x01'); });
  }
}

// MID$(s, i, 1) over every byte, as a BASIC-style loop walks a string,
// against the same loop with substr; bytes processed are the string's. Each
// piece is kept in memory, so that the compiler cannot reduce substr's to
// a load of one byte.
void RegisterMidLoop() {
  for (size_t mib : {1, 4}) {
    const std::string* text = new std::string(English().substr(0, mib << 20));
    const std::string size = std::to_string(mib) + "MiB";
    benchmark::RegisterBenchmark(("mid_loop/multab/" + size).c_str(), [text](benchmark::State& s) {
      Run(s, text->size(), [&] {
        unsigned sum = 0;
        const auto n = static_cast<int32_t>(text->size());
        for (int32_t i = 0; i < n; ++i) {
          std::string piece = MID$(*text, i, 1);
          benchmark::DoNotOptimize(piece);
          sum += static_cast<unsigned char>(piece[0]);
        }
        benchmark::DoNotOptimize(sum);
      });
    });
    benchmark::RegisterBenchmark(("mid_loop/substr/" + size).c_str(), [text](benchmark::State& s) {
      Run(s, text->size(), [&] {
        unsigned sum = 0;
        for (size_t i = 0; i < text->size(); ++i) {
          std::string piece = text->substr(i, 1);
          benchmark::DoNotOptimize(piece);
          sum += static_cast<unsigned char>(piece[0]);
        }
        benchmark::DoNotOptimize(sum);
      });
    });
  }
}

// Calls that read a few bytes of their argument, on a 32 MiB value and on a
// 64-byte one: the time of one call. VAL's value starts with a number.
void RegisterPerCall() {
  static const std::string big = "  -12345 " + English();
  static const std::string small = big.substr(0, 64);
  static const std::string early = big.substr(12, 4);
  struct Call {
    const char* name;
    std::function<size_t(const std::string&)> call;
  };
  static const Call calls[] = {
      {"left", [](const std::string& v) { return LEFT$(v, 3).size(); }},
      {"right", [](const std::string& v) { return RIGHT$(v, 3).size(); }},
      {"mid", [](const std::string& v) { return MID$(v, 20, 3).size(); }},
      {"instr", [](const std::string& v) { return static_cast<size_t>(INSTR(v, early, 0)); }},
      {"val", [](const std::string& v) { return static_cast<size_t>(VAL(v)); }},
  };
  for (const Call& c : calls) {
    for (auto [size, value] : {std::pair{"32MiB", &big}, {"64B", &small}}) {
      benchmark::RegisterBenchmark((std::string("per_call/") + c.name + "/" + size).c_str(),
                                   [&c, value = value](benchmark::State& s) {
                                     for (auto _ : s) benchmark::DoNotOptimize(c.call(*value));
                                   });
    }
  }
}

void RegisterReverse() {
  Row("reverse/multab/english", kEnglishSize, [] { return REVERSE$(English()); });
  Row("reverse/literal/english", kEnglishSize,
      [] { return std::string(English().rbegin(), English().rend()); });
}

void RegisterCase() {
  auto reg = [](const char* name, std::function<std::string(const std::string&)> f) {
    Row(name, kEnglishSize, [f] { return f(English()); });
  };
  reg("case/multab/upper", [](const std::string& t) { return UCASE$(t); });
  reg("case/multab/lower", [](const std::string& t) { return LCASE$(t); });
  reg("case/multab/mixed", [](const std::string& t) { return MCASE$(t); });
#if MULTAB_BENCH_ABSL
  reg("case/absl/upper", [](const std::string& t) { return absl::AsciiStrToUpper(t); });
  reg("case/absl/lower", [](const std::string& t) { return absl::AsciiStrToLower(t); });
#endif
  reg("case/literal/upper", [](const std::string& t) { return multab_reference::Upper(t); });
  // StringZilla's byte-table lookup into a new string.
  for (const StringZillaPeer* sz : StringZillas()) {
    for (const auto& [name, from] : {std::pair{"upper", 'a'}, {"lower", 'A'}}) {
      std::array<char, 256> table;
      for (size_t b = 0; b < 256; ++b) {
        table[b] = static_cast<char>(b - static_cast<unsigned char>(from) < 26 ? b ^ 0x20 : b);
      }
      Row("case/" + std::string(sz->name) + "/" + name, kEnglishSize, [sz, table] {
        std::string out(English().size(), '\0');
        sz->lookup(out.data(), English().data(), English().size(), table.data());
        return out;
      });
    }
  }
}

void RegisterTrim() {
  static const std::string& padded = Padded();
  auto reg = [](const char* name, std::function<std::string(const std::string&)> f) {
    Row(name, padded.size(), [f] { return f(padded); });
  };
  reg("trim/multab/left", [](const std::string& t) { return LTRIM$(t); });
  reg("trim/multab/right", [](const std::string& t) { return RTRIM$(t); });
  reg("trim/multab/both", [](const std::string& t) { return TRIM$(t); });
  for (const StringZillaPeer* sz : StringZillas()) {
    Row("trim/" + std::string(sz->name) + "/left", padded.size(),
        [sz] { return std::string(sz->lstrip(padded)); });
    Row("trim/" + std::string(sz->name) + "/right", padded.size(),
        [sz] { return std::string(sz->rstrip(padded)); });
    Row("trim/" + std::string(sz->name) + "/both", padded.size(),
        [sz] { return std::string(sz->strip(padded)); });
  }

  // A million short values, most with white space at one end or both.
  static const std::vector<std::string> shorts = [] {
    std::vector<std::string> v;
    std::mt19937 random(5);
    const char* pads[] = {"", " ", "  ", "\t", " \n"};
    for (int i = 0; i < 1000000; ++i) {
      v.push_back(std::string(pads[random() % 5]) + "value" + std::to_string(i) +
                  pads[random() % 5]);
    }
    return v;
  }();
  auto reg_short = [](const char* name, std::function<std::string(const std::string&)> f) {
    benchmark::RegisterBenchmark(name, [f](benchmark::State& s) {
      Run(s, shorts.size(), [&] {
        for (const std::string& v : shorts) Keep(f(v));
      });
    });
  };
  reg_short("trim_short/multab/both", [](const std::string& t) { return TRIM$(t); });
#if MULTAB_BENCH_ABSL
  reg_short("trim_short/absl/both",
            [](const std::string& t) { return std::string(absl::StripAsciiWhitespace(t)); });
  // The same with the copy of the argument that a by-value interface makes.
  reg_short("trim_short/absl_by_value/both", [](const std::string& t) {
    std::string copy = t;
    return std::string(absl::StripAsciiWhitespace(copy));
  });
  reg("trim/absl/both",
      [](const std::string& t) { return std::string(absl::StripAsciiWhitespace(t)); });
#endif
#if MULTAB_BENCH_BOOST
  reg_short("trim_short/boost/both",
            [](const std::string& t) { return boost::algorithm::trim_copy(t); });
  reg("trim/boost/both", [](const std::string& t) { return boost::algorithm::trim_copy(t); });
#endif
}

void RegisterEnc() {
  Row("enc/multab/quote", kEnglishSize, [] { return ENC$(English(), 34, 34); });
  Row("enc/literal/quote", kEnglishSize, [] { return LiteralEnc(English(), 34, 34); });
}

}  // namespace

int main(int argc, char** argv) {
  // Large blocks come from the heap and stay there, so that every row
  // measures its own work on memory that is already mapped, not the
  // kernel's page faults for a fresh mapping, which depend on what ran
  // before it.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // Made before any timing starts.
  English();
  AllA();
  Sparse();
  benchmark::AddCustomContext("kernels", multab_strings::active_kernels->name);
  benchmark::AddCustomContext("stringzilla", StringZillaCopies());
  if (StringZillas().empty())
    std::fprintf(stderr, "StringZilla: %s\n", StringZillaCopies().c_str());
  // --dump DIR writes the workloads for peers in other languages and stops.
  if (argc == 3 && std::string(argv[1]) == "--dump") {
    std::string dir = argv[2];
    return SAVEFILE(English(), dir + "/english.txt") && SAVEFILE(Sparse(), dir + "/sparse.txt") &&
                   SAVEFILE(AllA(), dir + "/all_a.txt") &&
                   SAVEFILE(kNoMatchNeedle, dir + "/no_match_needle.txt")
               ? 0
               : 1;
  }
  RegisterLimits();
  RegisterReplace();
  RegisterInstr();
  RegisterCase();
  RegisterTrim();
  RegisterEnc();
  RegisterAbsent();
  RegisterMidLoop();
  RegisterPerCall();
  RegisterReverse();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
