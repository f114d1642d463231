// The page test's reader (tests/web/table_reader.js) can't include the
// program's layout, so it keeps a copy: this checks that the copy agrees
// with app/table_layout.h and app/table_state.h, value by value.

#include "../app/table_layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "../app/table_state.h"

namespace {

// The `name: number` entries of the reader's kLayout object.
std::map<std::string, int> ReaderLayout(const std::string& script) {
  std::smatch block;
  std::map<std::string, int> layout;
  if (!std::regex_search(script, block, std::regex(R"(const kLayout = \{([^}]*)\};)"))) {
    return layout;
  }
  const std::string entries = block[1];
  const std::regex entry(R"(([A-Za-z0-9]+):\s*(-?[0-9]+))");
  for (auto it = std::sregex_iterator(entries.begin(), entries.end(), entry);
       it != std::sregex_iterator(); ++it) {
    layout[(*it)[1]] = std::stoi((*it)[2]);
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
