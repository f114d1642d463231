#include <gtest/gtest.h>

#include "multab.h"

namespace {

using namespace std::string_literals;

struct PathCase {
  std::string path, directory, name, joined, extension;
};

TEST(SplitPath, EveryMode) {
  const PathCase cases[] = {
      {"/usr/local/file.tar.gz", "/usr/local", "file.tar", "/usr/local/file.tar", "gz"},
      {"dir/file.txt", "dir", "file", "dir/file", "txt"},
      {"../file.txt", "..", "file", "../file", "txt"},
      {"x/y/z", "x/y", "z", "x/y/z", ""},
      {"/file", "", "file", "/file", ""},
      {"file.txt", "", "file.txt", "/file.txt", "txt"},
      {"file", "", "file", "/file", ""},
      {".profile", "", ".profile", "/.profile", "profile"},
      {"dir/.profile", "dir", "", "dir/", "profile"},
      {"dir/file.", "dir", "file", "dir/file", ""},
      {"dir/", "dir", "", "dir/", ""},
      {"/", "", "", "/", ""},
      {"//", "/", "", "//", ""},
      {"a.b/c", "a.b", "c", "a.b/c", "b/c"},
      {"./x", ".", "x", "./x", "/x"},
      {"dir.d/sub/readme", "dir.d/sub", "readme", "dir.d/sub/readme", "d/sub/readme"},
      {"a\\b.txt", "", "a\\b.txt", "/a\\b.txt", "txt"},
      {"", "", "", "/", ""},
      {"d\0r/f\0le.t\0t"s, "d\0r"s, "f\0le"s, "d\0r/f\0le"s, "t\0t"s},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(SPLITPATH$(c.path, SPLITPATH_DIRECTORY), c.directory) << c.path;
    EXPECT_EQ(SPLITPATH$(c.path, SPLITPATH_NAME), c.name) << c.path;
    EXPECT_EQ(SPLITPATH$(c.path, SPLITPATH_DIRECTORY_AND_NAME), c.joined) << c.path;
    EXPECT_EQ(SPLITPATH$(c.path, SPLITPATH_EXTENSION), c.extension) << c.path;
  }
  EXPECT_EQ(SPLITPATH_DIRECTORY, 4);
  EXPECT_EQ(SPLITPATH_NAME, 8);
  EXPECT_EQ(SPLITPATH_DIRECTORY_AND_NAME, 12);
  EXPECT_EQ(SPLITPATH$("dir/file.txt", 12), "dir/file");
}

TEST(SplitPath, OtherModesGiveEmpty) {
  for (int32_t mode : {0, 1, 2, 3, 5, 20, 24, 28, 32, -4, -8, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(SPLITPATH$("/usr/local/file.tar.gz", mode), "") << mode;
  }
}

}  // namespace
