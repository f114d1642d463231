// What the tests generated from a page's C++ blocks (tests/guide_blocks.cpp)
// take: the headers the page's code may use, the texts that every loop runs
// on, and the bound on its turns.

#ifndef MULTAB_TESTS_SUPPORT_GUIDE_BLOCK_H
#define MULTAB_TESTS_SUPPORT_GUIDE_BLOCK_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "multab.h"
#include "support/process.h"

// The loops are counted by macros named for and while (guide_blocks.cpp).
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif

namespace multab_guide {

// The texts that every loop of the page runs on: empty, one line without a
// line end, two LF lines without a final one, CR LF lines, and separators
// alone.
inline const std::vector<std::string>& LoopTexts() {
  static const std::vector<std::string> texts = {"", "a", "a\nb", "a\r\nb\r\n", ";;"};
  return texts;
}

// Thrown by a loop's turn past the bound: the loop would not end.
struct Endless {};

inline int& Turns() {
  static int turns = 0;
  return turns;
}

// Starts a run of a loop block on one text.
inline void StartRun() { Turns() = 0; }

// Counts one turn of a loop; texts of a few bytes take a few dozen.
inline bool Turn() {
  constexpr int kBound = 10000;
  if (++Turns() > kBound) throw Endless();
  return true;
}

// A text as the page writes it: «a\r\nb».
inline std::string Shown(const std::string& text) {
  std::string shown = "\xc2\xab";
  for (char c : text) {
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else {
      shown += c;
    }
  }
  return shown + "\xc2\xbb";
}

// Runs a program's `main` as `program IN OUT`, IN a file that holds `text`
// and OUT one to write, both in a folder of their own; its exit status.
inline int RunProgram(int (*main_function)(int, char**), const std::string& text) {
  const std::string folder = MakeTempDir();
  std::string in = folder + "/in.txt", out = folder + "/out.txt", name = "program";
  EXPECT_TRUE(SAVEFILE(text, in));
  char* argv[] = {name.data(), in.data(), out.data(), nullptr};
  int status = -1;
  try {
    status = main_function(3, argv);
  } catch (...) {
    RemoveTree(folder);
    throw;
  }
  RemoveTree(folder);
  return status;
}

// `call` must throw an exception whose message is `message`.
inline void ExpectThrows(const std::function<void()>& call, const char* message) {
  try {
    call();
    ADD_FAILURE() << "no exception, expected \"" << message << '"';
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), message);
  }
}

}  // namespace multab_guide

#endif  // MULTAB_TESTS_SUPPORT_GUIDE_BLOCK_H
