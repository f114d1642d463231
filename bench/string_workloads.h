// The large texts that the string benches run their rows on, made the same
// way in every bench program that includes this (strings_bench.cpp,
// strings_side_by_side.cpp), so that their rows measure the same work.
#pragma once

#include <cctype>
#include <cstddef>
#include <random>
#include <string>

namespace string_workloads {

constexpr size_t kEnglishSize = 32 << 20;
constexpr size_t kAllASize = 8 << 20;

// Words in rough English proportions, with sentence capitals, commas,
// full stops and line breaks.
inline std::string MakeEnglish(size_t size) {
  static const char* const kWords[] = {
      "the",    "of",      "and",       "to",       "a",         "in",    "is",     "that",
      "for",    "it",      "as",        "was",      "with",      "be",    "by",     "on",
      "not",    "he",      "I",         "this",     "are",       "or",    "his",    "from",
      "at",     "which",   "but",       "have",     "an",        "had",   "they",   "you",
      "were",   "their",   "one",       "all",      "we",        "can",   "her",    "has",
      "there",  "been",    "if",        "more",     "when",      "will",  "would",  "who",
      "so",     "no",      "people",    "time",     "world",     "house", "window", "table",
      "number", "morning", "yesterday", "question", "government"};
  std::mt19937 random(2026);
  std::string text;
  text.reserve(size + 16);
  bool sentence_start = true;
  while (text.size() < size) {
    std::string word = kWords[random() % (sizeof kWords / sizeof kWords[0])];
    if (sentence_start) word[0] = static_cast<char>(std::toupper(word[0]));
    text += word;
    unsigned r = random() % 100;
    sentence_start = r < 7;
    text += r < 7 ? (r < 2 ? ".\n" : ". ") : r < 13 ? ", " : " ";
  }
  text.resize(size);
  return text;
}

inline const std::string& English() {
  static const std::string text = MakeEnglish(kEnglishSize);
  return text;
}

inline const std::string& AllA() {
  static const std::string text(kAllASize, 'a');
  return text;
}

// English with "QQQ" once every 64 KiB.
inline const std::string& Sparse() {
  static const std::string text = [] {
    std::string t = English();
    for (size_t p = 32 << 10; p + 3 < t.size(); p += 64 << 10) t.replace(p, 3, "QQQ");
    return t;
  }();
  return text;
}

// "a" x 63 then "b": absent from AllA(), and at the very end of A63b().
inline const std::string kNoMatchNeedle = std::string(63, 'a') + "b";

inline const std::string& A63b() {
  static const std::string text = AllA() + kNoMatchNeedle;
  return text;
}

// A 43-byte needle 4 KiB before the end of the English text.
inline const std::string& Needle43() {
  static const std::string needle = English().substr(English().size() - 4096, 43);
  return needle;
}

// An absent 19-byte needle whose first and last bytes are common in the
// text, so that a search cannot skip by them.
inline const std::string kAbsent19 = "the windows of time";

// English between white space at both ends, for the trims.
inline const std::string& Padded() {
  static const std::string text = " \t\n " + English().substr(0, kEnglishSize - 8) + " \r\n ";
  return text;
}

}  // namespace string_workloads
