// The page test's reader (tests/web/table_reader.js) can't include the
// program's layout, so it keeps a copy: this checks that the copy agrees
// with app/table_layout.h and app/table_state.h, value by value.

#include "../app/table_layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "../app/table_state.h"

namespace {

// The `name: number` entries of the reader's kLayout object.
std::map<std::string, int> ReaderLayout(const std::string& script) {
  std::map<std::string, int> layout;
  const std::string start = "const kLayout = {";
  const size_t begin = script.find(start);
  const size_t end = script.find("};", begin);
  if (begin == std::string::npos || end == std::string::npos) return layout;
  std::istringstream entries(script.substr(begin + start.size(), end - begin - start.size()));
  std::string name;
  int value = 0;
  // Each entry reads as a name ending in ':', then a number and a comma.
  while (entries >> name >> value) {
    if (name.empty() || name.back() != ':') break;
    name.pop_back();
    layout[name] = value;
    entries.ignore(1, ',');
  }
  return layout;
}

TEST(TableLayout, TheWebReaderHasTheProgramsLayout) {
  const std::map<std::string, int> program = {
      {"windowWidth", kWindowWidth}, {"windowHeight", kWindowHeight},
      {"tableSize", kTableSize},     {"cellX0", kCellX0},
      {"cellDx", kCellDx},           {"cellY0", kCellY0},
      {"cellDy", kCellDy},           {"iconX0", kIconX0},
      {"iconDx", kIconDx},           {"upperIconY", kUpperIconY},
      {"lowerIconY", kLowerIconY},
  };
  std::ifstream in(MULTAB_SOURCE_DIR "/tests/web/table_reader.js");
  ASSERT_TRUE(in) << "can't read tests/web/table_reader.js";
  std::ostringstream script;
  script << in.rdbuf();
  EXPECT_EQ(ReaderLayout(script.str()), program);
}

}  // namespace
