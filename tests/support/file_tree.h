// Small views of a test's temporary folder and texts that show a partly
// written file.

#ifndef MULTAB_TESTS_SUPPORT_FILE_TREE_H
#define MULTAB_TESTS_SUPPORT_FILE_TREE_H

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// The names in `folder`, sorted.
inline std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// `size` bytes that differ from one position to the next, so that a partly
// written or shifted file shows.
inline std::string Pattern(size_t size, unsigned seed) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + seed) % 251);
  return text;
}

// What lstat tells of `path`: all zero where it is missing.
inline struct stat Lstat(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info;
}

#endif  // MULTAB_TESTS_SUPPORT_FILE_TREE_H
