// The window program end to end: started in an Xvfb of its own, driven
// with keys and close requests sent through the X server, and read back
// from the server's pixels.

#include <SDL.h>
#include <SDL_ttf.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "support/pictures.h"
#include "support/png.h"
#include "support/process.h"
#include "support/table_reader.h"
#include "support/x11.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char kCaption[] = "SDL Window - Multiplication Table";
const fs::path kSource = MULTAB_SOURCE_DIR;

// Which assets the program's working directory holds.
enum class Assets { kAll, kNoIcon, kHugeIcon, kNoFont, kNone };

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = StartXvfb();
    ASSERT_EQ(TTF_Init(), 0);
    LoadStatusTemplates((kSource / "font/cour.ttf").string());
    icon_ink_ = IconInk((kSource / "anim/icon.gif").string());
  }
  static void TearDownTestSuite() {
    TTF_Quit();
    StopXvfb(server_);
  }

  void SetUp() override {
    ASSERT_GT(server_.pid, 0);
    ASSERT_GT(icon_ink_, 0);
    display_ = OpenDisplay(server_.display);
    ASSERT_NE(display_, nullptr);
    workdir_ = MakeTempDir();
  }
  void TearDown() override {
    Kill(pid_);
    if (display_ != nullptr) CloseDisplay(display_);
    RemoveTree(workdir_);
  }

  // Ends the program if it still runs and gives the next Start an empty
  // working directory, for tests that start it more than once.
  void StartAfresh() {
    Kill(pid_);
    pid_ = -1;
    RemoveTree(workdir_);
    workdir_ = MakeTempDir();
  }

  // Starts the program (`argv`) in a fresh working directory with the given
  // assets.
  void Start(Assets assets, std::map<std::string, std::optional<std::string>> env = {},
             int stdout_fd = -1, const std::vector<std::string>& argv = {MULTAB_BINARY}) {
    if (assets != Assets::kNoFont && assets != Assets::kNone) {
      fs::copy(kSource / "font", fs::path(workdir_) / "font");
    }
    if (assets != Assets::kNoIcon && assets != Assets::kNone) {
      fs::copy(kSource / "anim", fs::path(workdir_) / "anim");
    }
    if (assets == Assets::kHugeIcon) {
      std::ofstream(fs::path(workdir_) / "anim/icon.gif", std::ios::binary) << kHugeGif;
    }
    env.emplace("DISPLAY", server_.display);
    env.emplace("SDL_VIDEODRIVER", "x11");
    // In the sanitizer build the program is instrumented too. Full stacks
    // let the suppressions find Xlib, built without frame pointers, in them.
    env.emplace("ASAN_OPTIONS", "fast_unwind_on_malloc=0");
    env.emplace("LSAN_OPTIONS", "print_suppressions=0:suppressions=" MULTAB_LSAN_SUPPRESSIONS);
    pid_ = Spawn({argv, workdir_, env, StderrPath(), stdout_fd});
    ASSERT_GT(pid_, 0);
  }

  // Starts the program and waits until it has drawn a frame.
  void StartAndShow(Assets assets = Assets::kAll,
                    const std::vector<std::string>& argv = {MULTAB_BINARY}) {
    Start(assets, {}, -1, argv);
    window_ = FindWindow(display_, kCaption, 30);
    ASSERT_NE(window_, 0u) << "no window; stderr: " << ReadFile(StderrPath());
    ASSERT_TRUE(WaitFor([](const TableView& v) { return v.drawn; }, 30).drawn);
    Focus(display_, window_);
  }

  // sdl12-compat may replace the first window it maps with a new one of the
  // same caption; a grab that fails looks for the window again.
  TableView Look() {
    Frame frame = Grab(display_, window_);
    if (frame.pixels.empty()) {
      if (Window found = FindWindow(display_, kCaption, 0); found != 0) window_ = found;
    }
    return ReadTable(frame, icon_ink_);
  }

  // Looks at the window until `want` holds, at most `seconds` long; returns
  // the last view. These bounds only catch a program that never gets there.
  template <typename Want>
  TableView WaitFor(Want want, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    TableView view;
    do {
      view = Look();
      if (want(view)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < deadline);
    return view;
  }

  TableView WaitForStatus(const std::string& status) {
    return WaitFor([&](const TableView& v) { return v.status == status; }, 10);
  }

  std::string StderrPath() const { return workdir_ + "/stderr.txt"; }

  static XServer server_;
  static int icon_ink_;
  Display* display_ = nullptr;
  std::string workdir_;
  pid_t pid_ = -1;
  Window window_ = 0;
};

XServer WindowTest::server_;
int WindowTest::icon_ink_ = 0;

// The highlight rules for the cursor at (col, row): the cursor cell red,
// the headers of its column (row 1) and its row (column 1) green, unless
// the cursor covers them.
std::vector<Cell> ExpectedGreen(int col, int row) {
  std::set<Cell> green = {{1, row}, {col, 1}};
  green.erase({col, row});
  return {green.begin(), green.end()};
}

// Checks one frame against the rules and returns the cursor's position as
// a number 0 to 80 in walking order, or -1 after reporting a failure.
int CheckFrame(const TableView& view) {
  EXPECT_TRUE(view.drawn);
  EXPECT_EQ(view.inked_cells, 81) << Describe(view);
  EXPECT_EQ(view.mixed_cells, 0) << Describe(view);
  EXPECT_EQ(view.stray, 0) << Describe(view);
  if (view.red.size() != 1) {
    ADD_FAILURE() << "expected one red cell: " << Describe(view);
    return -1;
  }
  auto [col, row] = view.red[0];
  std::vector<Cell> green = view.green;
  std::sort(green.begin(), green.end());
  EXPECT_EQ(green, ExpectedGreen(col, row)) << Describe(view);
  EXPECT_EQ(view.upper_icons, row) << Describe(view);
  EXPECT_EQ(view.lower_icons, col) << Describe(view);
  return (row - 1) * 9 + (col - 1);
}

TEST_F(WindowTest, OpensCaptionedWindowOfTheFixedSize) {
  StartAndShow();
  EXPECT_EQ(WindowTitle(display_, window_), kCaption);
  EXPECT_EQ(WindowSize(display_, window_), std::make_pair(400, 300));
  Frame frame = Grab(display_, window_);
  ASSERT_EQ(frame.width, 400);
  // The background is 0x221122 wherever nothing is drawn.
  for (auto [x, y] : {std::pair{399, 0}, {200, 30}, {0, 299}, {399, 299}, {380, 100}}) {
    EXPECT_EQ(frame.At(x, y), kBackground) << x << "," << y;
  }
  CheckFrame(Look());
  EXPECT_EQ(Look().status, "0 0 0 0");
  // MULTAB_SCREENSHOT=path keeps this frame, as the README's picture.
  if (const char* path = std::getenv("MULTAB_SCREENSHOT")) {
    EXPECT_TRUE(WritePng(frame, path));
  }
}

// Follows the cursor for a whole round: every frame obeys the highlight and
// icon rules, and the cursor moves forward through the rows, wrapping from
// (9, 9) to (1, 1). It can't move faster than 6 frames at 50 a second.
TEST_F(WindowTest, CursorWalksRowByRowAndWraps) {
  StartAndShow();
  std::vector<std::pair<int, Clock::time_point>> seen;  // position, first seen
  bool wrapped = false;
  int single_steps = 0;
  auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline && !(wrapped && seen.size() >= 83)) {
    TableView view = Look();
    if (!view.drawn) break;  // the program has gone
    int position = CheckFrame(view);
    if (position < 0 || HasFailure()) break;
    if (seen.empty() || seen.back().first != position) {
      if (!seen.empty()) {
        int step = (position - seen.back().first + 81) % 81;
        // A busy machine may make the reader miss a few positions, but the
        // cursor only ever moves forward, less than a row at a time.
        EXPECT_TRUE(step >= 1 && step <= 5) << seen.back().first << " -> " << position;
        single_steps += step == 1;
        if (position < seen.back().first) wrapped = true;
      }
      seen.emplace_back(position, Clock::now());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  ASSERT_TRUE(wrapped) << "the cursor never wrapped from (9, 9) to (1, 1)";
  std::set<int> distinct;
  for (auto& [position, when] : seen) distinct.insert(position);
  EXPECT_GE(distinct.size(), 60u);
  EXPECT_GE(single_steps * 10, static_cast<int>(seen.size() - 1) * 8) << "mostly one cell a step";
  // Lower bound only: k steps take at least k * 6 frames of 20 ms each;
  // each sighting may come up to one look late, so allow one step of slack.
  int steps = 0;
  for (size_t i = 1; i < seen.size(); ++i) steps += (seen[i].first - seen[i - 1].first + 81) % 81;
  auto elapsed = seen.back().second - seen.front().second;
  EXPECT_GE(elapsed, std::chrono::milliseconds(120 * (steps - 1)));
}

// Each frame seen, at whatever moment, has the pixels of the table drawn
// afresh text by text for its cursor and status line, also while arrow keys
// are held: the texts the program keeps from one frame to the next, and the
// frames it leaves as they are, show what a frame drawn from nothing would.
TEST_F(WindowTest, EveryFrameHasThePixelsOfTheTableDrawnTextByText) {
  StartAndShow();
  const std::string font = (kSource / "font/cour.ttf").string();
  const std::string icon = (kSource / "anim/icon.gif").string();
  std::set<std::pair<Cell, std::string>> seen;
  auto deadline = Clock::now() + std::chrono::seconds(30);
  const unsigned long keys[] = {XK_Up, XK_Left, XK_Right, XK_Down};
  size_t pressed = 0;
  while (Clock::now() < deadline && seen.size() < 40) {
    // A key more held every 8 states seen, so that status lines change too.
    if (pressed < std::size(keys) && seen.size() >= 8 * (pressed + 1)) {
      SendKey(display_, keys[pressed++], true);
    }
    Frame frame = Grab(display_, window_);
    TableView view = ReadTable(frame, icon_ink_);
    ASSERT_EQ(view.red.size(), 1u) << Describe(view);
    ASSERT_NE(view.status, "?") << Describe(view);
    Frame drawn = DrawnTable(font, icon, view.red[0].first, view.red[0].second, view.status);
    ASSERT_EQ(drawn.pixels.size(), size_t{400 * 300});
    ASSERT_GE(frame.width, 400);
    int differ = 0;
    for (int y = 0; y < 300; ++y) {
      for (int x = 0; x < 400; ++x) differ += frame.At(x, y) != drawn.At(x, y);
    }
    ASSERT_EQ(differ, 0) << "pixels unlike a frame drawn afresh: " << Describe(view);
    seen.emplace(view.red[0], view.status);
    std::this_thread::sleep_for(std::chrono::milliseconds(7));
  }
  for (size_t k = 0; k < pressed; ++k) SendKey(display_, keys[k], false);
  EXPECT_GE(seen.size(), 40u);
}

// A window that was covered and lost its pixels is drawn whole again:
// once the cover has gone, every frame has all the pixels of the table.
TEST_F(WindowTest, WindowThatLostItsPixelsIsDrawnAgain) {
  StartAndShow();
  CoverScreen(display_, 0.3);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string font = (kSource / "font/cour.ttf").string();
  const std::string icon = (kSource / "anim/icon.gif").string();
  for (int look = 0; look < 10; ++look) {
    Frame frame = Grab(display_, window_);
    TableView view = ReadTable(frame, icon_ink_);
    ASSERT_EQ(view.red.size(), 1u) << Describe(view);
    Frame drawn = DrawnTable(font, icon, view.red[0].first, view.red[0].second, view.status);
    ASSERT_EQ(frame.pixels, drawn.pixels) << "look " << look << ": " << Describe(view);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Presses and releases, one after another, each with the status line it
// leads to (up, down, left, right).
TEST_F(WindowTest, StatusLineShowsHeldArrowKeys) {
  struct Step {
    unsigned long key;
    bool down;
    const char* status;
  };
  const Step steps[] = {
      {XK_Up, true, "1 0 0 0"},     {XK_Up, false, "0 0 0 0"},   {XK_Left, true, "0 0 1 0"},
      {XK_Right, true, "0 0 1 1"},  {XK_Down, true, "0 1 1 1"},  {XK_Left, false, "0 1 0 1"},
      {XK_Right, false, "0 1 0 0"}, {XK_Down, false, "0 0 0 0"},
  };
  StartAndShow();
  EXPECT_EQ(WaitForStatus("0 0 0 0").status, "0 0 0 0");
  for (const Step& step : steps) {
    SendKey(display_, step.key, step.down);
    EXPECT_EQ(WaitForStatus(step.status).status, step.status)
        << (step.down ? "press " : "release ") << step.key;
  }
}

// Other keys, the mouse and releasing Escape change nothing; the program
// goes on drawing and the status stays as it was.
TEST_F(WindowTest, OtherInputChangesNothing) {
  StartAndShow();
  SendKey(display_, XK_Up, true);
  ASSERT_EQ(WaitForStatus("1 0 0 0").status, "1 0 0 0");
  for (unsigned long key : {XK_a, XK_space, XK_Return, XK_Shift_L}) {
    SendKey(display_, key, true);
    SendKey(display_, key, false);
  }
  SendMouse(display_, 120, 80);
  SendMouse(display_, 300, 250);
  int before = CheckFrame(Look());
  // The cursor keeps walking, so the program is still running its loop.
  TableView later = WaitFor([&](const TableView& v) { return CheckFrame(v) != before; }, 10);
  EXPECT_NE(CheckFrame(later), before);
  EXPECT_EQ(later.status, "1 0 0 0");
  EXPECT_FALSE(WaitExit(pid_, 0.2).has_value());
  SendKey(display_, XK_Up, false);
}

TEST_F(WindowTest, EscapeEndsWithStatusZero) {
  StartAndShow();
  SendKey(display_, XK_Escape, true);
  SendKey(display_, XK_Escape, false);
  EXPECT_EQ(WaitExit(pid_, 30), 0);
  EXPECT_EQ(ReadFile(StderrPath()), "");
}

TEST_F(WindowTest, CloseRequestEndsWithStatusZero) {
  StartAndShow();
  SendCloseRequest(display_, window_);
  EXPECT_EQ(WaitExit(pid_, 30), 0);
}

// An icon that can't be had is reported in one line, and the program draws
// the table and the status line without icons until Escape.
TEST_F(WindowTest, MissingOrBrokenIconIsReportedAndTheTableStillDrawn) {
  struct Case {
    Assets assets;
    std::string reason;  // empty: whatever SDL says
  };
  const Case cases[] = {
      {Assets::kNoIcon, ""},
      {Assets::kHugeIcon, "a picture of 65535 x 65535 pixels is larger than a surface holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason.empty() ? "no icon" : "huge icon");
    StartAndShow(c.assets);
    TableView view = Look();
    EXPECT_EQ(view.inked_cells, 81) << Describe(view);
    EXPECT_EQ(view.red.size(), 1u) << Describe(view);
    EXPECT_EQ(view.upper_icons, 0);
    EXPECT_EQ(view.lower_icons, 0);
    EXPECT_EQ(view.status, "0 0 0 0");
    std::string message = ReadFile(StderrPath());
    const std::string prefix = "Missing image ./anim/icon.gif : ";
    EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
    EXPECT_GT(message.size(), prefix.size() + 1) << "no SDL error text: " << message;
    if (!c.reason.empty()) {
      EXPECT_EQ(message, prefix + c.reason + "\n");
    }
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_EQ(message.back(), '\n');
    SendKey(display_, XK_Escape, true);
    SendKey(display_, XK_Escape, false);
    EXPECT_EQ(WaitExit(pid_, 30), 0);
    StartAfresh();
  }
}

// Started with standard files closed (as `multab >&- 2>&-`), the program
// puts /dev/null on them before it opens anything, so that neither the font
// nor the X connection becomes its standard error: the "Missing image" line
// of a missing icon goes nowhere instead of into the X connection, and the
// program runs until Escape.
TEST_F(WindowTest, ClosedStandardFilesAreTakenByDevNull) {
  struct Case {
    std::string redirect;  // in sh
    std::vector<int> closed;
  };
  const Case cases[] = {{">&- 2>&-", {1, 2}}, {"<&- >&- 2>&-", {0, 1, 2}}, {"2>&-", {2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.redirect);
    StartAndShow(Assets::kNoIcon, {"/bin/sh", "-c", "exec \"$0\" " + c.redirect, MULTAB_BINARY});
    for (int fd : c.closed) {
      const fs::path open = "/proc/" + std::to_string(pid_) + "/fd/" + std::to_string(fd);
      EXPECT_EQ(fs::read_symlink(open), "/dev/null") << fd;
    }
    TableView view = Look();
    EXPECT_EQ(view.inked_cells, 81) << Describe(view);
    EXPECT_EQ(view.upper_icons, 0);
    SendKey(display_, XK_Escape, true);
    SendKey(display_, XK_Escape, false);
    EXPECT_EQ(WaitExit(pid_, 30), 0);
    StartAfresh();
  }
}

// An install tree, put in a prefix chosen at install time and then moved
// elsewhere, still finds its data, its shared libraries where it has them,
// and its picture decoder: started from a folder without any data, the
// program draws the table with its icons and ends on Escape with status 0.
// No path of the build tree is in the program (the no_build_path test), so
// its decoder is the moved tree's or one installed where it was configured
// to be; the moved tree's is the one it takes where that is missing.
TEST_F(WindowTest, InstalledProgramFindsItsDataAfterTheTreeIsMoved) {
  if (!MULTAB_INSTALL_RULES) GTEST_SKIP() << "built without install rules";
  const fs::path tree = MakeTempDir();
  const std::string log = (tree / "install.log").string();
  pid_t install =
      Spawn({{MULTAB_CMAKE, "--install", MULTAB_BUILD_DIR, "--prefix", (tree / "chosen").string()},
             "",
             {},
             log});
  EXPECT_EQ(WaitExit(install, 120), 0) << ReadFile(log);
  fs::rename(tree / "chosen", tree / "moved");
  fs::path program, decoder;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree / "moved")) {
    if (!entry.is_regular_file()) continue;
    if (entry.path().filename() == "multab") program = entry.path();
    if (entry.path().filename() == "multab-decoder") decoder = entry.path();
  }
  ASSERT_FALSE(program.empty()) << "no program in the install tree";
  ASSERT_FALSE(decoder.empty()) << "no decoder in the install tree";

  StartAndShow(Assets::kNone, {program.string()});
  CheckFrame(Look());
  EXPECT_EQ(ReadFile(StderrPath()), "");
  SendKey(display_, XK_Escape, true);
  SendKey(display_, XK_Escape, false);
  EXPECT_EQ(WaitExit(pid_, 30), 0);
  RemoveTree(tree.string());
}

TEST_F(WindowTest, MissingFontIsReportedWithStatusOne) {
  Start(Assets::kNoFont);
  EXPECT_EQ(WaitExit(pid_, 30), 1);
  std::string message = ReadFile(StderrPath());
  EXPECT_NE(message.find("./font/cour.ttf"), std::string::npos) << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  EXPECT_EQ(FindWindow(display_, kCaption, 0), 0u);
}

// What SDL itself says when it can't start the video with `driver` and no
// display. Asked in a child process: sdl12-compat takes a second SDL_Init
// after a failed one for a success.
std::string SdlInitError(const char* driver) {
  int out[2];
  if (pipe(out) != 0) return "(pipe failed)";
  pid_t pid = fork();
  if (pid == 0) {
    unsetenv("DISPLAY");
    setenv("SDL_VIDEODRIVER", driver, 1);
    std::string error = SDL_Init(SDL_INIT_VIDEO) == 0 ? "(SDL_Init succeeded)" : SDL_GetError();
    ssize_t written = write(out[1], error.data(), error.size());
    _exit(written == static_cast<ssize_t>(error.size()) ? 0 : 1);
  }
  close(out[1]);
  std::string error = ReadPipe(out[0]);
  EXPECT_EQ(WaitExit(pid, 10), 0);
  return error;
}

// Without a display the program ends at once with status 1 and one line on
// standard error, writing nothing on standard output (here a pipe), and
// opens no window. A driver that the user chose is used, and SDL's own
// error reported when it fails.
TEST_F(WindowTest, NoDisplayEndsWithStatusOneAndSaysHowToChooseADriver) {
  const std::string no_display = "No display found (";
  const std::string how =
      "or choose SDL's video driver with SDL_VIDEODRIVER, for example "
      "SDL_VIDEODRIVER=x11\n";
  struct Case {
    const char* what;
    std::optional<std::string> display, driver;
    std::string start;  // how the program's one line begins
  };
  const Case cases[] = {
      {"no DISPLAY", std::nullopt, std::nullopt, no_display + "DISPLAY is not set): "},
      // Asked for X alone, SDL fails to start instead of going on to its
      // text art drivers (SDL 1.2), which end the process where there is no
      // terminal, or to drawing offscreen (SDL 2 under sdl12-compat).
      {"unreachable DISPLAY", ":65000", std::nullopt,
       no_display + "the X display :65000 can't be opened: "},
      {"unknown driver", std::nullopt, "no-such-driver",
       "Couldn't initialize SDL: " + SdlInitError("no-such-driver") + "\n"},
      {"x11 without DISPLAY", std::nullopt, "x11",
       "Couldn't initialize SDL: " + SdlInitError("x11") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    Start(Assets::kAll, {{"DISPLAY", c.display}, {"SDL_VIDEODRIVER", c.driver}}, out[1]);
    close(out[1]);
    EXPECT_EQ(WaitExit(pid_, 10), 1);
    EXPECT_EQ(ReadPipe(out[0]), "");
    std::string message = ReadFile(StderrPath());
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_EQ(message.empty() ? '\0' : message.back(), '\n') << message;
    EXPECT_EQ(message.compare(0, c.start.size(), c.start), 0) << message;
    if (message.compare(0, no_display.size(), no_display) == 0) {
      ASSERT_GE(message.size(), how.size()) << message;
      EXPECT_EQ(message.substr(message.size() - how.size()), how) << message;
    }
    EXPECT_EQ(FindWindow(display_, kCaption, 0), 0u);
    StartAfresh();
  }
}

}  // namespace
