// The window program's start-up without a window: its command line, and
// where it finds its font and icon. SDL's dummy video driver, chosen as a
// user would choose it, lets it run its loop with no display at all.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/pictures.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = MULTAB_SOURCE_DIR;
// The data folder that the second build of the program looks in; the tests
// that fill it hold a lock on it.
const fs::path kDataFolder = MULTAB_DATA_FOLDER;

enum class Font { kNone, kGood, kBroken };
enum class Icon { kNone, kGood, kHuge };
struct Assets {
  Font font;
  Icon icon;
};

void Place(const fs::path& dir, Assets assets) {
  fs::create_directories(dir / "font");
  fs::create_directories(dir / "anim");
  if (assets.font == Font::kGood) fs::copy(kSource / "font/cour.ttf", dir / "font/cour.ttf");
  if (assets.font == Font::kBroken) std::ofstream(dir / "font/cour.ttf") << "not a font\n";
  if (assets.icon == Icon::kGood) fs::copy(kSource / "anim/icon.gif", dir / "anim/icon.gif");
  if (assets.icon == Icon::kHuge) {
    std::ofstream(dir / "anim/icon.gif", std::ios::binary) << kHugeGif;
  }
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    workdir_ = MakeTempDir();
    RemoveTree(kDataFolder.string());
  }
  void TearDown() override {
    Kill(pid_);
    RemoveTree(workdir_);
    RemoveTree(kDataFolder.string());
  }

  // Starts `binary` in the working directory with standard output on a
  // pipe and standard error in a file.
  void Start(const std::vector<std::string>& argv,
             std::map<std::string, std::optional<std::string>> env) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    env.emplace("LSAN_OPTIONS", "print_suppressions=0");
    pid_ = Spawn({argv, workdir_, env, StderrPath(), out[1]});
    close(out[1]);
    stdout_ = out[0];
  }

  // Everything the program wrote on standard output, once it has ended.
  std::string Printed() { return ReadPipe(stdout_); }

  std::string StderrPath() const { return workdir_ + "/stderr.txt"; }

  std::string workdir_;
  pid_t pid_ = -1;
  int stdout_ = -1;
};

// --help and --version print and end, and need no display to do it; other
// arguments are ignored.
TEST_F(ProgramTest, HelpAndVersionPrintAndEndWithStatusZero) {
  struct Case {
    std::string binary, option;
    bool whole;                        // `printed` is all of standard output
    std::vector<std::string> printed;  // else parts of it, in this order
    int status;
  };
  const Case cases[] = {
      {MULTAB_BINARY, "--version", true, {"multab " MULTAB_VERSION_STRING "\n"}, 0},
      {MULTAB_BINARY,
       "--help",
       false,
       {"Usage: multab [--help | --version]\n", "font/cour.ttf", "anim/icon.gif",
        "working directory", "SDL_VIDEODRIVER"},
       0},
      {MULTAB_DATA_FOLDER_BINARY,
       "--help",
       false,
       {"working directory,\nelse in " MULTAB_DATA_FOLDER ".\n"},
       0},
      {MULTAB_BINARY, "--no-such-option", true, {""}, 1},  // on to "no display"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    Start({c.binary, c.option}, {{"DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}});
    EXPECT_EQ(WaitExit(pid_, 10), c.status);
    pid_ = -1;
    std::string printed = Printed();
    size_t at = 0;
    for (const std::string& part : c.printed) {
      at = printed.find(part, at);
      ASSERT_NE(at, std::string::npos) << part << " in:\n" << printed;
    }
    if (c.whole) {
      EXPECT_EQ(printed, c.printed[0]);
    }
    if (c.status == 0) {
      EXPECT_EQ(ReadFile(StderrPath()), "");
    }
  }
}

// The font and the icon come from the working directory where it has them,
// else from the data folder; a missing font's message names both places.
TEST_F(ProgramTest, AssetsFromTheWorkingDirectoryFirstThenTheDataFolder) {
  const std::string data = kDataFolder.string();
  const std::string huge = " : a picture of 65535 x 65535 pixels is larger than a surface holds\n";
  const std::string no_font = "Couldn't open font ./font/cour.ttf or " + data + "/font/cour.ttf: ";
  struct Case {
    const char* what;
    Assets work, data;
    int status;           // 0: runs until it is asked to end
    std::string message;  // the whole of standard error, or the start of its one line
  };
  const Case cases[] = {
      {"both from the data folder", {Font::kNone, Icon::kNone}, {Font::kGood, Icon::kGood}, 0, ""},
      {"both from the working directory",
       {Font::kGood, Icon::kHuge},
       {Font::kBroken, Icon::kGood},
       0,
       "Missing image ./anim/icon.gif" + huge},
      {"the icon from the data folder",
       {Font::kGood, Icon::kNone},
       {Font::kNone, Icon::kHuge},
       0,
       "Missing image " + data + "/anim/icon.gif" + huge},
      {"a broken font in the data folder",
       {Font::kNone, Icon::kGood},
       {Font::kBroken, Icon::kGood},
       1,
       no_font},
      {"no font anywhere", {Font::kNone, Icon::kGood}, {Font::kNone, Icon::kGood}, 1, no_font},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(workdir_, c.work);
    Place(kDataFolder, c.data);
    Start({MULTAB_DATA_FOLDER_BINARY}, {{"SDL_VIDEODRIVER", "dummy"}});
    if (c.status == 0) {
      // Still running a while later: it opened a font and started its loop.
      EXPECT_FALSE(WaitExit(pid_, 1).has_value());
      kill(pid_, SIGTERM);  // SDL turns it into a quit event
    }
    EXPECT_EQ(WaitExit(pid_, 10), c.status);
    pid_ = -1;
    EXPECT_EQ(Printed(), "");
    std::string message = ReadFile(StderrPath());
    EXPECT_EQ(message.compare(0, c.message.size(), c.message), 0) << message;
    if (!c.message.empty()) {
      EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
      EXPECT_EQ(message.back(), '\n');
    } else {
      EXPECT_EQ(message, "");
    }
    RemoveTree(workdir_);
    RemoveTree(data);
    workdir_ = MakeTempDir();
  }
}

}  // namespace
