// The page test's reader (tests/web/table_reader.js) can't include the
// program's headers, so it keeps a copy of its layout and its colours, and
// the page (web/index.html) one of its background: this checks that the
// copies agree with app/table_layout.h, app/table_state.h and
// app/table_colors.h, value by value.

#include "../app/table_layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "../app/table_colors.h"
#include "../app/table_state.h"

namespace {

std::string ReadSource(const std::string& path) {
  std::ifstream in(MULTAB_SOURCE_DIR "/" + path);
  EXPECT_TRUE(in) << "can't read " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ReaderScript() { return ReadSource("tests/web/table_reader.js"); }

// The `name: number` entries of the reader's object `const <object> = {`,
// each number decimal or 0x hexadecimal.
std::map<std::string, long> ReaderEntries(const std::string& script, const std::string& object) {
  std::map<std::string, long> entries;
  const std::string start = "const " + object + " = {";
  const size_t begin = script.find(start);
  const size_t end = script.find("};", begin);
  if (begin == std::string::npos || end == std::string::npos) return entries;
  std::istringstream in(script.substr(begin + start.size(), end - begin - start.size()));
  std::string name, number;
  // Each entry reads as a name ending in ':', then a number and a comma.
  while (in >> name >> number) {
    if (name.empty() || name.back() != ':') break;
    name.pop_back();
    if (!number.empty() && number.back() == ',') number.pop_back();
    size_t used = 0;
    entries[name] = std::stol(number, &used, 0);
    if (used != number.size()) break;
  }
  return entries;
}

TEST(TableLayout, TheWebReaderHasTheProgramsLayout) {
  const std::map<std::string, long> program = {
      {"windowWidth", kWindowWidth}, {"windowHeight", kWindowHeight},
      {"tableSize", kTableSize},     {"cellX0", kCellX0},
      {"cellDx", kCellDx},           {"cellY0", kCellY0},
      {"cellDy", kCellDy},           {"iconX0", kIconX0},
      {"iconDx", kIconDx},           {"upperIconY", kUpperIconY},
      {"lowerIconY", kLowerIconY},
  };
  EXPECT_EQ(ReaderEntries(ReaderScript(), "kLayout"), program);
}

TEST(TableLayout, TheWebReaderHasTheProgramsColors) {
  const std::map<std::string, long> program = {
      {"background", kBackground},
      {"text", kTextRgb},
      {"header", kHeaderRgb},
      {"cursor", kCursorRgb},
  };
  EXPECT_EQ(ReaderEntries(ReaderScript(), "kColors"), program);
}

// The page shows the window's background behind the canvas until the
// program draws (web/index.html's .window rule).
TEST(TableLayout, ThePageHasTheProgramsBackground) {
  const std::string page = ReadSource("web/index.html");
  const size_t rule = page.find(".window {");
  ASSERT_NE(rule, std::string::npos) << "web/index.html has no .window rule";
  const std::string key = "background: #";
  const size_t at = page.find(key, rule);
  ASSERT_TRUE(at != std::string::npos && at < page.find('}', rule))
      << "web/index.html's .window rule has no background";
  EXPECT_EQ(std::stol(page.substr(at + key.size(), 6), nullptr, 16), long{kBackground});
}

}  // namespace
