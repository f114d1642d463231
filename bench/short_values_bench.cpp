// The string functions on the short values that programs pass them: CSV-like
// lines of 20-200 bytes, fields of 3-30 bytes with blanks around them,
// numbers, paths of 20-80 bytes. Each row makes one call on each of a window
// of 2048 inputs, which stays in L2, so that a row's time over 2048 is the
// time of one call. Each job has the library's row ("multab") and the rows of
// std::, libc, Abseil, Boost and StringZilla (its copy for this machine and
// its AVX2 copy) doing the same job on the same inputs; before anything is
// timed, every peer's results are checked against the library's. The kernel
// set in use (MULTAB_KERNELS) and the StringZilla copies are in the output's
// context. bench/short_values_ratios.py turns the timings into ratios.
//
// The inputs come from a seeded generator, the same on every run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kernels.h"
#include "multab.h"
#include "stringzilla_peer.h"

#if MULTAB_BENCH_ABSL
#include <absl/strings/ascii.h>
#include <absl/strings/str_cat.h>
#include <absl/strings/str_replace.h>
#include <absl/strings/string_view.h>
#endif
#if MULTAB_BENCH_BOOST
#include <boost/algorithm/searching/boyer_moore_horspool.hpp>
#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/find.hpp>
#include <boost/algorithm/string/replace.hpp>
#include <boost/algorithm/string/trim.hpp>
#endif

namespace {

constexpr size_t kWindow = 2048;

// ---------------------------------------------------------------------------
// The inputs
// ---------------------------------------------------------------------------

std::mt19937& Random() {
  static std::mt19937 random(2026);
  return random;
}

size_t Between(size_t low, size_t high) {
  return std::uniform_int_distribution<size_t>(low, high)(Random());
}

template <typename T, size_t N>
const T& Pick(const T (&items)[N]) {
  return items[Between(0, N - 1)];
}

const char* const kWords[] = {
    "the",      "of",      "and",       "to",     "in",      "is",     "that",    "for",
    "with",     "as",      "was",       "on",     "by",      "from",   "at",      "order",
    "customer", "invoice", "paid",      "open",   "closed",  "London", "Paris",   "New York",
    "Smith",    "Jones",   "Alice",     "Bob",    "red",     "blue",   "widget",  "gadget",
    "priority", "shipped", "returned",  "note",   "account", "total",  "Street",  "Road",
    "north",    "south",   "warehouse", "sample", "status",  "level",  "quantity"};

std::string Word() {
  std::string w = Pick(kWords);
  if (Between(0, 5) == 0) w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
  if (Between(0, 20) == 0) {
    for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return w;
}

std::string Number() {
  switch (Between(0, 4)) {
    case 0: return std::to_string(Between(0, 999999));
    case 1: return "-" + std::to_string(Between(1, 99999));
    case 2: return std::to_string(Between(0, 9999)) + "." + std::to_string(Between(0, 99));
    case 3:
      return "2026-" + std::to_string(Between(10, 12)) + "-" + std::to_string(Between(10, 28));
    default: return std::to_string(Between(0, 999)) + Pick({"kg", "%", " EUR", "m"});
  }
}

// One CSV field: words, a number, a quoted phrase or an empty field.
std::string Field() {
  switch (Between(0, 9)) {
    case 0:
    case 1:
    case 2: return Number();
    case 3: return "\"" + Word() + ", " + Word() + "\"";
    case 4: return "";
    case 5: return Word() + " " + Word();
    default: return Word();
  }
}

// A line of 20-200 bytes, fields separated by commas (now and then by a
// comma and a space).
std::string Line() {
  const size_t length = Between(20, 200);
  std::string line;
  while (line.size() < length) {
    if (!line.empty()) line += Between(0, 7) == 0 ? ", " : ",";
    line += Field();
  }
  line.resize(length);
  return line;
}

std::string Blanks() {
  std::string b(Between(0, 4), ' ');
  for (char& c : b) {
    if (Between(0, 5) == 0) c = '\t';
  }
  return b;
}

// A field of 3-30 bytes, of words in any case and numbers, with 0-4 blanks
// at either end.
std::string PaddedField() {
  const size_t length = Between(3, 30);
  std::string core;
  while (core.size() < length) {
    if (!core.empty()) core += ' ';
    core += Between(0, 3) == 0 ? Number() : Word();
  }
  core.resize(length);
  while (core.back() == ' ') core.back() = 'x';
  return Blanks() + core + Blanks();
}

// A number as it comes in a field: blanks, a sign now and then, 1-9
// digits, and trailing bytes or not.
std::string NumberField() {
  std::string n = Blanks().substr(0, Between(0, 2));
  const size_t sign = Between(0, 5);
  if (sign == 0) n += '-';
  if (sign == 1) n += '+';
  n += std::to_string(Between(0, 999999999) % (size_t{1} << (4 * Between(1, 7))));
  if (Between(0, 1) == 0) n += Pick({"kg", " EUR", ".5", "%", ",12", " x"});
  return n;
}

// A path of 20-80 bytes: absolute or relative, names with zero to two
// extensions, now and then a dot in a directory or a hidden file.
std::string Path() {
  static const char* const kParts[] = {
      "usr",  "share", "doc",  "home",      "alice", "projects", "build", "x86_64-linux-gnu",
      "src",  "lib",   "var",  "log",       "etc",   "config.d", "tmp",   "photos",
      "2026", "music", "work", "reports.q4"};
  static const char* const kNames[] = {"readme",  "main",    "changelog", "notes", "IMG_2041",
                                       "invoice", "backup",  "Makefile",  "index", ".profile",
                                       "data",    "summary", "song"};
  static const char* const kExtensions[] = {".txt", ".cpp", ".gz", ".jpg", ".tar", ".csv", ".h"};
  for (;;) {
    std::string path = Between(0, 2) == 0 ? "" : Between(0, 3) == 0 ? "../" : "/";
    for (size_t parts = Between(1, 6); parts > 0; --parts) path += Pick(kParts) + std::string("/");
    path += Pick(kNames);
    for (size_t e = Between(0, 2); e > 0; --e) path += Pick(kExtensions);
    if (path.size() >= 20 && path.size() <= 80) return path;
  }
}

template <typename Make>
auto Window(Make make) {
  std::vector<decltype(make())> window;
  window.reserve(kWindow);
  for (size_t i = 0; i < kWindow; ++i) window.push_back(make());
  return window;
}

const std::vector<std::string>& Lines() {
  static const auto lines = Window(Line);
  return lines;
}

struct Search {
  std::string text, needle;
};

// Each line with a needle of m bytes cut from it at a random place (found),
// or cut from another line and not in this one (absent).
std::vector<Search> Searches(size_t m, bool found) {
  std::vector<Search> searches;
  for (size_t i = 0; i < kWindow; ++i) {
    const std::string& text = Lines()[i];
    for (;;) {
      const std::string& from = found ? text : Lines()[Between(0, kWindow - 1)];
      if (from.size() < m) continue;
      std::string needle = from.substr(Between(0, from.size() - m), m);
      if (found == (text.find(needle) != std::string::npos)) {
        searches.push_back({text, needle});
        break;
      }
    }
  }
  return searches;
}

struct Replace {
  std::string text, search, replacement;
};

// The 2-8-byte words of a line, as [begin, end) pairs.
std::vector<std::pair<size_t, size_t>> WordsOf(const std::string& line) {
  std::vector<std::pair<size_t, size_t>> words;
  for (size_t i = 0; i < line.size();) {
    if (std::isalpha(static_cast<unsigned char>(line[i])) == 0) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < line.size() && std::isalpha(static_cast<unsigned char>(line[end])) != 0) ++end;
    if (end - i >= 2 && end - i <= 8) words.emplace_back(i, end);
    i = end;
  }
  return words;
}

// Each line with one of its 2-8-byte words replaced by another whose
// length is the word's plus `growth` (-1, 0, 1: at least 1 byte). A line
// without such a word gets one appended.
std::vector<Replace> WordReplaces(int growth) {
  std::vector<Replace> replaces;
  for (const std::string& line : Lines()) {
    std::string text = line;
    auto words = WordsOf(text);
    if (words.empty()) {
      text += ",note";
      words = WordsOf(text);
    }
    const auto [begin, end] = words[Between(0, words.size() - 1)];
    const std::string search = text.substr(begin, end - begin);
    std::string replacement(static_cast<size_t>(static_cast<int>(search.size()) + growth), 'X');
    for (size_t k = 0; k < replacement.size(); ++k) {
      replacement[k] =
          static_cast<char>(std::toupper(static_cast<unsigned char>(search[k % search.size()])));
    }
    replaces.push_back({text, search, replacement});
  }
  return replaces;
}

struct Slice {
  std::string text;
  int32_t start, count;
};

// ---------------------------------------------------------------------------
// The rows
// ---------------------------------------------------------------------------

// A result as text, for the check that every row of a job agrees.
std::string AsText(const std::string& s) { return s; }
std::string AsText(int64_t n) { return std::to_string(n); }
std::string AsText(const StringZillaString& s) { return std::string(s.view()); }

// The results of each row, by job, until they are checked.
std::map<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>>& Results() {
  static std::map<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>>
      results;
  return results;
}

// Registers "short/JOB/WHO", which makes `call` on every input of `inputs`
// (kept alive by the caller), and notes its results for the check.
template <typename Input, typename Call>
void Row(const std::string& job, const std::string& who, const std::vector<Input>* inputs,
         Call call) {
  std::vector<std::string> results;
  for (const Input& in : *inputs) results.push_back(AsText(call(in)));
  Results()[job].emplace_back(who, std::move(results));
  benchmark::RegisterBenchmark(
      ("short/" + job + "/" + who).c_str(), [inputs, call](benchmark::State& state) {
        for (auto _ : state) {
          for (const Input& in : *inputs) {
            auto result = call(in);
            benchmark::DoNotOptimize(result);
          }
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * inputs->size()));
      });
}

// Whether every row of every job gave the library's results; prints the
// first difference of each job that differs.
bool ResultsAgree() {
  bool agree = true;
  for (const auto& [job, rows] : Results()) {
    const auto& [first, expected] = rows.front();
    for (const auto& [who, got] : rows) {
      for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != expected[i]) {
          std::fprintf(stderr, "%s: %s gives \"%s\" on input %zu where %s gives \"%s\"\n",
                       job.c_str(), who.c_str(), got[i].c_str(), i, first.c_str(),
                       expected[i].c_str());
          agree = false;
          break;
        }
      }
    }
  }
  return agree;
}

template <typename T>
const std::vector<T>* Keep(std::vector<T> inputs) {
  return new std::vector<T>(std::move(inputs));  // lives as long as the rows
}

int64_t Position(const std::string& text, const char* hit) {
  return hit == nullptr ? -1 : hit - text.data();
}
int64_t Position(size_t at) { return at == std::string::npos ? -1 : static_cast<int64_t>(at); }

void RegisterInstr() {
  for (size_t m : {1, 2, 3, 8, 16}) {
    for (bool found : {true, false}) {
      const std::string job = "instr" + std::to_string(m) + (found ? "_found" : "_absent");
      const auto* in = Keep(Searches(m, found));
      Row(job, "multab", in, [](const Search& s) -> int64_t { return INSTR(s.text, s.needle, 0); });
      Row(job, "std_find", in, [](const Search& s) { return Position(s.text.find(s.needle)); });
      if (m == 1) {
        Row(job, "memchr", in, [](const Search& s) {
          return Position(s.text, static_cast<const char*>(
                                      std::memchr(s.text.data(), s.needle[0], s.text.size())));
        });
        Row(job, "std_find_char", in,
            [](const Search& s) { return Position(s.text.find(s.needle[0])); });
      } else {
        Row(job, "memmem", in, [](const Search& s) {
          return Position(
              s.text, static_cast<const char*>(
                          memmem(s.text.data(), s.text.size(), s.needle.data(), s.needle.size())));
        });
      }
#if MULTAB_BENCH_ABSL
      Row(job, "absl", in, [](const Search& s) {
        return Position(absl::string_view(s.text).find(absl::string_view(s.needle)));
      });
#endif
      for (const StringZillaPeer* sz : StringZillas()) {
        Row(job, sz->name, in, [sz](const Search& s) {
          return Position(s.text, s.needle.size() == 1
                                      ? sz->find_byte(s.text.data(), s.text.size(), s.needle[0])
                                      : sz->find(s.text.data(), s.text.size(), s.needle.data(),
                                                 s.needle.size()));
        });
      }
#if MULTAB_BENCH_BOOST
      Row(job, "boost_find_first", in, [](const Search& s) {
        const auto hit = boost::algorithm::find_first(s.text, s.needle);
        return hit.empty() ? int64_t{-1} : hit.begin() - s.text.begin();
      });
      if (m > 1) {
        Row(job, "boost_horspool", in, [](const Search& s) {
          const auto hit = boost::algorithm::boyer_moore_horspool_search(
              s.text.begin(), s.text.end(), s.needle.begin(), s.needle.end());
          return hit.first == s.text.end() ? int64_t{-1} : hit.first - s.text.begin();
        });
      }
#endif
    }
  }
}

// The plain replace-all: the pieces between matches and the replacements
// appended to a new string; `find(text, from, search)` is the next match at
// or after `from`, or npos.
template <typename Find>
std::string FindLoopReplace(const std::string& text, const std::string& search,
                            const std::string& replacement, Find find) {
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t at; (at = find(text, from, search)) != std::string::npos; from = at + search.size()) {
    out.append(text, from, at - from).append(replacement);
  }
  return out.append(text, from, std::string::npos);
}

size_t StdFind(const std::string& text, size_t from, const std::string& search) {
  return text.find(search, from);
}

using ByteTable = std::array<char, 256>;

// The table that maps `from` to `to` and every other byte to itself.
ByteTable Replacing(char from, char to) {
  ByteTable table;
  for (int b = 0; b < 256; ++b) table[static_cast<size_t>(b)] = static_cast<char>(b);
  table[static_cast<unsigned char>(from)] = to;
  return table;
}

// The table that flips the case of 'from'..'from + 25'.
ByteTable Flipping(char from) {
  ByteTable table = Replacing(0, 0);
  for (int k = 0; k < 26; ++k) table[static_cast<unsigned char>(from + k)] ^= 0x20;
  return table;
}

// StringZilla's byte-table lookup of a value into a new string.
std::string Lookup(const StringZillaPeer& sz, const std::string& s, const ByteTable& table) {
  std::string out(s.size(), '\0');
  sz.lookup(out.data(), s.data(), s.size(), table.data());
  return out;
}

void RegisterReplace(const std::string& job, const std::vector<Replace>* in) {
  Row(job, "multab", in,
      [](const Replace& r) { return REPLACE$(r.text, r.search, r.replacement); });
  Row(job, "std_find_loop", in,
      [](const Replace& r) { return FindLoopReplace(r.text, r.search, r.replacement, StdFind); });
  const bool byte_by_byte = in->front().search.size() == 1 && in->front().replacement.size() == 1;
  if (byte_by_byte) {
    Row(job, "std_replace", in, [](const Replace& r) {
      std::string out = r.text;
      std::replace(out.begin(), out.end(), r.search[0], r.replacement[0]);
      return out;
    });
  }
  // StringZilla's replace_all, on a string of its own made from the text;
  // a byte by a byte is its byte table's lookup.
  // (which finds a byte's every match in turn, six times slower here).
  for (const StringZillaPeer* sz : StringZillas()) {
    if (byte_by_byte) {
      const ByteTable table = Replacing(in->front().search[0], in->front().replacement[0]);
      Row(job, sz->name, in, [sz, table](const Replace& r) { return Lookup(*sz, r.text, table); });
      continue;
    }
    Row(job, sz->name, in,
        [sz](const Replace& r) { return StringZillaString(*sz, r.text, r.search, r.replacement); });
  }
#if MULTAB_BENCH_ABSL
  Row(job, "absl", in, [](const Replace& r) {
    return absl::StrReplaceAll(r.text, {{r.search, r.replacement}});
  });
#endif
#if MULTAB_BENCH_BOOST
  Row(job, "boost", in, [](const Replace& r) {
    return boost::algorithm::replace_all_copy(r.text, r.search, r.replacement);
  });
#endif
}

void RegisterReplaces() {
  std::vector<Replace> commas;
  for (const std::string& line : Lines()) commas.push_back({line, ",", ";"});
  RegisterReplace("replace_byte", Keep(commas));
  std::vector<Replace> the;
  for (const std::string& line : Lines()) the.push_back({line, "the", "THE"});
  RegisterReplace("replace_the", Keep(the));
  RegisterReplace("replace_word_equal", Keep(WordReplaces(0)));
  RegisterReplace("replace_word_longer", Keep(WordReplaces(1)));
  RegisterReplace("replace_word_shorter", Keep(WordReplaces(-1)));
}

// SPLITPATH$ by finding the last "/" and "." with `last(path, byte)` (npos
// for none), then cutting the piece. Each mode looks only for what it needs:
// the directory for the last "/", the extension for the last ".", the name
// for the last "/" and then the last "." after it.
template <typename Last>
std::string SplitPath(std::string_view path, int32_t mode, Last last) {
  constexpr size_t npos = std::string_view::npos;
  if (mode == SPLITPATH_EXTENSION) {
    const size_t dot = last(path, '.');
    return dot == npos ? std::string() : std::string(path.substr(dot + 1));
  }
  const size_t slash = last(path, '/');
  if (mode == SPLITPATH_DIRECTORY)
    return slash == npos ? std::string() : std::string(path.substr(0, slash));
  // Without a "/", the name is the whole path.
  std::string_view name = path;
  if (slash != npos) {
    name = path.substr(slash + 1);
    name = name.substr(0, std::min(last(name, '.'), name.size()));
  }
  switch (mode) {
    case SPLITPATH_NAME: return std::string(name);
    case SPLITPATH_DIRECTORY_AND_NAME: {
      const std::string_view directory = slash == npos ? std::string_view() : path.substr(0, slash);
      std::string joined;
      joined.reserve(directory.size() + 1 + name.size());
      return joined.append(directory).append(1, '/').append(name);
    }
    default: return std::string();
  }
}

// Where a piece of a path lies in it.
struct Cut {
  const std::string* path;
  size_t from, size;
};

void RegisterSplitPath() {
  const auto* paths = Keep(Window(Path));
  const std::pair<const char*, int32_t> modes[] = {
      {"splitpath_directory", SPLITPATH_DIRECTORY},
      {"splitpath_name", SPLITPATH_NAME},
      {"splitpath_directory_and_name", SPLITPATH_DIRECTORY_AND_NAME},
      {"splitpath_extension", SPLITPATH_EXTENSION}};
  for (const auto& [job, mode] : modes) {
    Row(job, "multab", paths, [mode = mode](const std::string& p) { return SPLITPATH$(p, mode); });
    Row(job, "std_rfind", paths, [mode = mode](const std::string& p) {
      return SplitPath(p, mode, [](std::string_view s, char c) { return s.rfind(c); });
    });
    Row(job, "memrchr", paths, [mode = mode](const std::string& p) {
      return SplitPath(p, mode, [](std::string_view s, char c) {
        const void* hit = memrchr(s.data(), c, s.size());
        return hit == nullptr ? std::string_view::npos
                              : static_cast<size_t>(static_cast<const char*>(hit) - s.data());
      });
    });
    // No search at all: the result's bytes copied into a new string from
    // where the piece lies, found beforehand. What every row pays, at the
    // least, for the string it returns; no peer.
    std::vector<Cut> cuts;
    for (const std::string& p : *paths) {
      const std::string piece = SPLITPATH$(p, mode);
      const size_t from = mode == SPLITPATH_EXTENSION ? p.size() - piece.size() : p.find(piece);
      cuts.push_back({&p, from == std::string::npos ? 0 : from, piece.size()});
    }
    if (mode != SPLITPATH_DIRECTORY_AND_NAME) {
      Row(job, "floor_copy", Keep(std::move(cuts)),
          [](const Cut& c) { return std::string(c.path->data() + c.from, c.size); });
    }
    for (const StringZillaPeer* sz : StringZillas()) {
      Row(job, sz->name, paths, [sz, mode = mode](const std::string& p) {
        return SplitPath(p, mode, [sz](std::string_view s, char c) {
          const char* hit = sz->rfind_byte(s.data(), s.size(), c);
          return hit == nullptr ? std::string_view::npos : static_cast<size_t>(hit - s.data());
        });
      });
    }
#if MULTAB_BENCH_ABSL
    Row(job, "absl_rfind", paths, [mode = mode](const std::string& p) {
      return SplitPath(p, mode, [](std::string_view s, char c) {
        return absl::string_view(s.data(), s.size()).rfind(c);
      });
    });
#endif
  }
}

void RegisterVal() {
  const auto* numbers = Keep(Window(NumberField));
  Row("val", "multab", numbers, [](const std::string& s) -> int64_t { return VAL(s); });
  Row("val", "atoi", numbers, [](const std::string& s) -> int64_t { return std::atoi(s.c_str()); });
  Row("val", "strtol", numbers,
      [](const std::string& s) -> int64_t { return std::strtol(s.c_str(), nullptr, 10); });
  // from_chars reads neither blanks nor a "+": those are skipped first.
  Row("val", "std_from_chars", numbers, [](const std::string& s) -> int64_t {
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    if (p < end && *p == '+' && p + 1 < end && p[1] != '-') ++p;
    int32_t value = 0;
    std::from_chars(p, end, value);
    return value;
  });
}

void RegisterSlices() {
  std::vector<Slice> slices;
  for (const std::string& line : Lines()) {
    slices.push_back({line, static_cast<int32_t>(Between(0, line.size())),
                      static_cast<int32_t>(Between(1, 30))});
  }
  const auto* in = Keep(slices);
  Row("mid", "multab", in, [](const Slice& s) { return MID$(s.text, s.start, s.count); });
  Row("mid", "std_substr", in, [](const Slice& s) {
    return s.text.substr(static_cast<size_t>(s.start), static_cast<size_t>(s.count));
  });
  Row("left", "multab", in, [](const Slice& s) { return LEFT$(s.text, s.start); });
  Row("left", "std_substr", in,
      [](const Slice& s) { return s.text.substr(0, static_cast<size_t>(s.start)); });
  Row("right", "multab", in, [](const Slice& s) { return RIGHT$(s.text, s.start); });
  Row("right", "std_substr", in,
      [](const Slice& s) { return s.text.substr(s.text.size() - static_cast<size_t>(s.start)); });
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void RegisterFields() {
  const auto* fields = Keep(Window(PaddedField));
  Row("reverse", "multab", fields, [](const std::string& s) { return REVERSE$(s); });
  Row("reverse", "std_reverse_iterators", fields,
      [](const std::string& s) { return std::string(s.rbegin(), s.rend()); });
  Row("reverse", "std_reverse", fields, [](const std::string& s) {
    std::string out = s;
    std::reverse(out.begin(), out.end());
    return out;
  });

  const std::pair<const char*, char> cases[] = {{"ucase", 'a'}, {"lcase", 'A'}};
  for (const auto& [job, from] : cases) {
    const bool upper = from == 'a';
    Row(job, "multab", fields,
        [upper](const std::string& s) { return upper ? UCASE$(s) : LCASE$(s); });
    Row(job, "std_transform", fields, [from = from](const std::string& s) {
      std::string out = s;
      std::transform(out.begin(), out.end(), out.begin(), [from](char c) {
        return static_cast<unsigned char>(c - from) < 26 ? static_cast<char>(c ^ 0x20) : c;
      });
      return out;
    });
    for (const StringZillaPeer* sz : StringZillas()) {
      Row(job, sz->name, fields,
          [sz, table = Flipping(from)](const std::string& s) { return Lookup(*sz, s, table); });
    }
#if MULTAB_BENCH_ABSL
    Row(job, "absl", fields, [upper](const std::string& s) {
      return upper ? absl::AsciiStrToUpper(s) : absl::AsciiStrToLower(s);
    });
#endif
#if MULTAB_BENCH_BOOST
    Row(job, "boost", fields, [upper](const std::string& s) {
      return upper ? boost::algorithm::to_upper_copy(s) : boost::algorithm::to_lower_copy(s);
    });
#endif
  }

  // Lowered, and the first letter after a blank or ASCII punctuation raised.
  Row("mcase", "multab", fields, [](const std::string& s) { return MCASE$(s); });
  Row("mcase", "std_loop", fields, [](const std::string& s) {
    std::string out = s;
    bool in_word = false;
    for (char& c : out) {
      const auto u = static_cast<unsigned char>(c);
      if (IsBlank(c) || (u > ' ' && u < 0x7f && std::isalnum(u) == 0)) in_word = false;
      if (static_cast<unsigned char>((u | 0x20) - 'a') < 26) {
        c = static_cast<char>(in_word ? u | 0x20 : u & ~0x20);
        in_word = true;
      }
    }
    return out;
  });

  Row("ltrim", "multab", fields, [](const std::string& s) { return LTRIM$(s); });
  Row("rtrim", "multab", fields, [](const std::string& s) { return RTRIM$(s); });
  Row("trim", "multab", fields, [](const std::string& s) { return TRIM$(s); });
  static const char* const kBlanks = " \t\n\v\f\r";
  Row("ltrim", "std_find_not_of", fields, [](const std::string& s) {
    const size_t begin = s.find_first_not_of(kBlanks);
    return begin == std::string::npos ? std::string() : s.substr(begin);
  });
  Row("rtrim", "std_find_not_of", fields,
      [](const std::string& s) { return s.substr(0, s.find_last_not_of(kBlanks) + 1); });
  Row("trim", "std_find_not_of", fields, [](const std::string& s) {
    const size_t begin = s.find_first_not_of(kBlanks);
    if (begin == std::string::npos) return std::string();
    return s.substr(begin, s.find_last_not_of(kBlanks) + 1 - begin);
  });
  for (const StringZillaPeer* sz : StringZillas()) {
    Row("ltrim", sz->name, fields,
        [sz](const std::string& s) { return std::string(sz->lstrip(s)); });
    Row("rtrim", sz->name, fields,
        [sz](const std::string& s) { return std::string(sz->rstrip(s)); });
    Row("trim", sz->name, fields, [sz](const std::string& s) { return std::string(sz->strip(s)); });
  }
#if MULTAB_BENCH_ABSL
  Row("ltrim", "absl", fields,
      [](const std::string& s) { return std::string(absl::StripLeadingAsciiWhitespace(s)); });
  Row("rtrim", "absl", fields,
      [](const std::string& s) { return std::string(absl::StripTrailingAsciiWhitespace(s)); });
  Row("trim", "absl", fields,
      [](const std::string& s) { return std::string(absl::StripAsciiWhitespace(s)); });
#endif
#if MULTAB_BENCH_BOOST
  Row("ltrim", "boost", fields,
      [](const std::string& s) { return boost::algorithm::trim_left_copy(s); });
  Row("rtrim", "boost", fields,
      [](const std::string& s) { return boost::algorithm::trim_right_copy(s); });
  Row("trim", "boost", fields, [](const std::string& s) { return boost::algorithm::trim_copy(s); });
#endif

  Row("enc", "multab", fields, [](const std::string& s) { return ENC$(s, 34, 34); });
  Row("enc", "std_append", fields, [](const std::string& s) {
    std::string out;
    out.reserve(s.size() + 2);
    return out.append(1, '"').append(s).append(1, '"');
  });
#if MULTAB_BENCH_ABSL
  Row("enc", "absl_strcat", fields,
      [](const std::string& s) { return absl::StrCat("\"", s, "\""); });
#endif
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("kernels", multab_strings::active_kernels->name);
  benchmark::AddCustomContext("stringzilla", StringZillaCopies());
  if (StringZillas().empty())
    std::fprintf(stderr, "StringZilla: %s\n", StringZillaCopies().c_str());
  RegisterInstr();
  RegisterReplaces();
  RegisterSplitPath();
  RegisterVal();
  RegisterSlices();
  RegisterFields();
  if (!ResultsAgree()) return 1;
  Results().clear();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
