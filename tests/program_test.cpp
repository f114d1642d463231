// The window program's start-up without a window: its command line, and
// where it finds its font and icon. SDL's dummy video driver, chosen as a
// user would choose it, lets it run its loop with no display at all.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/as_user.h"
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

  // Expects the program to end with `status` soon, and ends it if it does
  // not, so that its output can be read.
  void ExpectExit(int status) {
    std::optional<int> ended = WaitExit(pid_, 10);
    EXPECT_EQ(ended, status);
    if (!ended) Kill(pid_);
    pid_ = -1;
  }

  // Waits until the program catches SIGTERM, which SDL turns into a quit
  // event once its video has started: the program has then looked up and
  // opened its font and icon, and SIGTERM ends its loop. False, with a
  // failure, if it ends or takes 30 s.
  bool WaitForTheLoop() {
    const std::string status = "/proc/" + std::to_string(pid_) + "/status";
    for (int tries = 0; tries < 3000; ++tries) {
      std::ifstream in(status);
      for (std::string line; std::getline(in, line);) {
        if (line.compare(0, 7, "SigCgt:") == 0 &&
            (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1) != 0) {
          return true;
        }
      }
      if (WaitExit(pid_, 0.01).has_value()) break;
    }
    ADD_FAILURE() << "the program never started its loop: " << ReadFile(StderrPath());
    return false;
  }

  // Everything the program wrote on standard output, once it has ended.
  std::string Printed() { return ReadPipe(stdout_); }

  std::string StderrPath() const { return workdir_ + "/stderr.txt"; }

  std::string workdir_;
  pid_t pid_ = -1;
  int stdout_ = -1;
};

// The data folder beside `binary`, as the program finds it from its own
// folder, links resolved.
// A copy of the decoder where the copy of the program at `program` looks
// for it first, as the build tree lays it out beside the built program.
void PlaceDecoderFor(const fs::path& program) {
  const fs::path from_program =
      fs::path(MULTAB_DECODER).lexically_relative(fs::path(MULTAB_BINARY).parent_path());
  const fs::path decoder = (program.parent_path() / from_program).lexically_normal();
  fs::create_directories(decoder.parent_path());
  fs::copy_file(MULTAB_DECODER, decoder);
}

std::string BesideProgram(const fs::path& binary) {
  return (fs::canonical(binary).parent_path() / MULTAB_DATA_FROM_PROGRAM)
      .lexically_normal()
      .string();
}

// --help and --version print and end, and need no display to do it; any
// other argument is an error that shows the usage line.
TEST_F(ProgramTest, CommandLineTakesHelpAndVersionOnly) {
  const std::string usage = "Usage: multab [--help | --version]\n";
  struct Case {
    std::string binary;
    std::vector<std::string> args;
    bool whole;                        // `printed` is all of standard output
    std::vector<std::string> printed;  // else parts of it, in this order
    std::string error;                 // all of standard error
    int status;
  };
  const Case cases[] = {
      {MULTAB_BINARY, {"--version"}, true, {"multab " MULTAB_VERSION_STRING "\n"}, "", 0},
      {MULTAB_BINARY,
       {"--help"},
       false,
       {usage, "font/cour.ttf", "anim/icon.gif", "working directory", "SDL_VIDEODRIVER"},
       "",
       0},
      {MULTAB_DATA_FOLDER_BINARY,
       {"--help"},
       false,
       {"working directory,\nelse in " + BesideProgram(MULTAB_DATA_FOLDER_BINARY) +
        ",\nelse in " MULTAB_DATA_FOLDER ".\n"},
       "",
       0},
      // The first of the two is done.
      {MULTAB_BINARY, {"--version", "--help"}, true, {"multab " MULTAB_VERSION_STRING "\n"}, "", 0},
      {MULTAB_BINARY,
       {"--no-such-option"},
       true,
       {""},
       "multab: unknown option '--no-such-option'\n" + usage,
       2},
      {MULTAB_BINARY, {"-h"}, true, {""}, "multab: unknown option '-h'\n" + usage, 2},
      {MULTAB_BINARY, {"table"}, true, {""}, "multab: unexpected argument 'table'\n" + usage, 2},
      // The whole command line is read before anything is printed.
      {MULTAB_BINARY,
       {"--help", "--bogus"},
       true,
       {""},
       "multab: unknown option '--bogus'\n" + usage,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    std::vector<std::string> argv = {c.binary};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Start(argv, {{"DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}});
    ExpectExit(c.status);
    std::string printed = Printed();
    size_t at = 0;
    for (const std::string& part : c.printed) {
      at = printed.find(part, at);
      ASSERT_NE(at, std::string::npos) << part << " in:\n" << printed;
    }
    if (c.whole) {
      EXPECT_EQ(printed, c.printed[0]);
    }
    EXPECT_EQ(ReadFile(StderrPath()), c.error);
  }
}

// Where the help or the version can't be written, the program says so on
// standard error and ends with status 1, as it would for any other output
// that fails.
TEST_F(ProgramTest, HelpOrVersionThatCantBeWrittenIsStatusOne) {
  struct Case {
    const char* option;
    const char* redirect;  // of standard output, in sh
    std::string error;
  };
  const Case cases[] = {
      {"--help", ">&-", "multab: write error: Bad file descriptor\n"},
      {"--version", ">&-", "multab: write error: Bad file descriptor\n"},
      {"--help", ">/dev/full", "multab: write error: No space left on device\n"},
      {"--version", ">/dev/full", "multab: write error: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.redirect);
    const std::string script = std::string("exec \"$0\" \"$1\" ") + c.redirect;
    Start({"/bin/sh", "-c", script, MULTAB_BINARY, c.option}, {});
    ExpectExit(1);
    EXPECT_EQ(Printed(), "");
    EXPECT_EQ(ReadFile(StderrPath()), c.error);
  }
}

// The font and the icon come from the working directory where it has them,
// else from the data folder beside the program (found from the program's
// own place, also when it was started through a link), else from the
// configured data folder; a missing font's message names the three places.
// The program is a copy, in a folder of the test's own.
TEST_F(ProgramTest, AssetsFromTheWorkingDirectoryThenBesideTheProgramThenTheDataFolder) {
  const fs::path tree = MakeTempDir();
  const fs::path program = tree / "bin/multab";
  const fs::path link = tree / "elsewhere/multab";
  fs::create_directories(program.parent_path());
  fs::create_directories(link.parent_path());
  fs::copy(MULTAB_DATA_FOLDER_BINARY, program);
  PlaceDecoderFor(program);
  fs::create_symlink(program, link);
  const std::string beside = BesideProgram(program);
  const std::string data = kDataFolder.string();
  const std::string huge = " : a picture of 65535 x 65535 pixels is larger than a surface holds\n";
  const std::string no_font = "Couldn't open font ./font/cour.ttf or " + beside +
                              "/font/cour.ttf or " + data + "/font/cour.ttf: ";
  const Assets none = {Font::kNone, Icon::kNone};
  struct Case {
    const char* what;
    Assets work, beside, data;
    bool through_link;    // started as `link`, else as `program`
    int status;           // 0: runs until it is asked to end
    std::string message;  // the whole of standard error, or the start of its one line
  };
  const Case cases[] = {
      {"both from the data folder", none, none, {Font::kGood, Icon::kGood}, false, 0, ""},
      {"both from the working directory",
       {Font::kGood, Icon::kHuge},
       {Font::kBroken, Icon::kGood},
       {Font::kBroken, Icon::kGood},
       false,
       0,
       "Missing image ./anim/icon.gif" + huge},
      {"both from beside the program",
       none,
       {Font::kGood, Icon::kGood},
       {Font::kBroken, Icon::kHuge},
       false,
       0,
       ""},
      {"both from beside the program, started through a link",
       none,
       {Font::kGood, Icon::kGood},
       {Font::kBroken, Icon::kHuge},
       true,
       0,
       ""},
      {"the icon from beside the program",
       {Font::kGood, Icon::kNone},
       {Font::kNone, Icon::kHuge},
       {Font::kNone, Icon::kGood},
       false,
       0,
       "Missing image " + beside + "/anim/icon.gif" + huge},
      {"the icon from the data folder",
       {Font::kGood, Icon::kNone},
       none,
       {Font::kNone, Icon::kHuge},
       false,
       0,
       "Missing image " + data + "/anim/icon.gif" + huge},
      {"a broken font beside the program",
       {Font::kNone, Icon::kGood},
       {Font::kBroken, Icon::kGood},
       {Font::kGood, Icon::kGood},
       false,
       1,
       no_font},
      {"a broken font in the data folder",
       {Font::kNone, Icon::kGood},
       none,
       {Font::kBroken, Icon::kGood},
       false,
       1,
       no_font},
      {"no font anywhere",
       {Font::kNone, Icon::kGood},
       none,
       {Font::kNone, Icon::kGood},
       false,
       1,
       no_font},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(workdir_, c.work);
    Place(beside, c.beside);
    Place(kDataFolder, c.data);
    Start({(c.through_link ? link : program).string()}, {{"SDL_VIDEODRIVER", "dummy"}});
    if (c.status == 0) {
      // It opened a font and started its loop.
      WaitForTheLoop();
      kill(pid_, SIGTERM);  // SDL turns it into a quit event
    }
    ExpectExit(c.status);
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
    RemoveTree(beside);
    RemoveTree(data);
    workdir_ = MakeTempDir();
  }
  RemoveTree(tree.string());
}

// The file that the running program `pid` holds open by a name ending in
// `name`, or "" if it holds none.
std::string OpenFile(pid_t pid, const std::string& name) {
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const fs::directory_entry& fd : fs::directory_iterator(fds, error)) {
    std::string target = fs::read_symlink(fd.path(), error).string();
    if (!error && target.size() >= name.size() &&
        target.compare(target.size() - name.size(), name.size(), name) == 0) {
      return target;
    }
  }
  return "";
}

// Makes `path` a FIFO in place of whatever was there.
void MakeFifo(const fs::path& path) {
  fs::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}

void Chown(const fs::path& path, uid_t uid, gid_t gid) {
  ASSERT_EQ(lchown(path.c_str(), uid, gid), 0) << path;
}

// The working directory holds a good font and a huge icon, the data folder
// a good font and a good icon. Where the working directory's come from
// another user (its folder, the asset's folder or the file belongs to one,
// or one can write it) or are not regular files, each is passed over with a
// line that says why, and the data folder's is taken; where only the user
// and root could have put them, they are taken: the font stays open from
// there, and the huge icon is reported. A FIFO is passed over without
// waiting for a writer, and SIGTERM still ends the program.
TEST_F(ProgramTest, OnlyFilesThatTheUserCouldHavePutThereAreTaken) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to other users";
  TestAccounts accounts;
  const Identity other = accounts.User("other");
  const gid_t alone = accounts.Group("alone");  // no one in it
  ASSERT_FALSE(HasFailure());
  const std::string by_other = "belongs to another user (uid " + std::to_string(other.uid) + ")";
  const std::string huge =
      "Missing image ./anim/icon.gif : a picture of 65535 x 65535 pixels is larger than a surface "
      "holds\n";
  const std::string font = "./font/cour.ttf";
  const std::string icon = "./anim/icon.gif";
  auto passed = [](const std::string& path, const std::string& why) {
    return "multab: passing over " + path + ": " + why + "\n";
  };
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;  // of the working directory
    bool font_taken, icon_taken;
    std::string why_font, why_icon;  // the reasons given when passed over
  };
  const Case cases[] = {
      {"the user's own", [](const fs::path&) {}, true, true, "", ""},
      {"the working directory another user's",
       [&](const fs::path& dir) { Chown(dir, other.uid, other.gid); }, false, false,
       "the folder . " + by_other, "the folder . " + by_other},
      {"the working directory writable by everyone",
       [](const fs::path& dir) { fs::permissions(dir, fs::perms::all); }, false, false,
       "the folder . can be written by every user", "the folder . can be written by every user"},
      {"the working directory writable by everyone, sticky",
       [](const fs::path& dir) { fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit); },
       true, true, "", ""},
      {"the font's folder another user's",
       [&](const fs::path& dir) { Chown(dir / "font", other.uid, other.gid); }, false, true,
       "the folder ./font " + by_other, ""},
      {"the icon another user's",
       [&](const fs::path& dir) { Chown(dir / "anim/icon.gif", other.uid, other.gid); }, true,
       false, "", "it " + by_other},
      {"the icon writable by everyone",
       [](const fs::path& dir) {
         fs::permissions(dir / "anim/icon.gif", fs::perms::others_write, fs::perm_options::add);
       },
       true, false, "", "it can be written by every user"},
      {"the font writable by a group with another user in it",
       [&](const fs::path& dir) {
         Chown(dir / "font/cour.ttf", 0, other.gid);
         fs::permissions(dir / "font/cour.ttf", fs::perms::group_write, fs::perm_options::add);
       },
       false, true, "it can be written by other users of group " + std::to_string(other.gid), ""},
      {"the icon's folder writable by a group with no one else in it",
       [&](const fs::path& dir) {
         Chown(dir / "anim", 0, alone);
         fs::permissions(dir / "anim", fs::perms::group_write, fs::perm_options::add);
       },
       true, true, "", ""},
      {"the font a FIFO", [](const fs::path& dir) { MakeFifo(dir / "font/cour.ttf"); }, false, true,
       "it is not a regular file", ""},
      {"the icon a FIFO", [](const fs::path& dir) { MakeFifo(dir / "anim/icon.gif"); }, true, false,
       "", "it is not a regular file"},
      {"the icon a link to another user's",
       [&](const fs::path& dir) {
         const fs::path theirs = dir / "theirs.gif";
         fs::rename(dir / "anim/icon.gif", theirs);
         Chown(theirs, other.uid, other.gid);
         fs::create_symlink(theirs, dir / "anim/icon.gif");
       },
       true, false, "", "it " + by_other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(workdir_, {Font::kGood, Icon::kHuge});
    Place(kDataFolder, {Font::kGood, Icon::kGood});
    c.change(workdir_);
    Start({MULTAB_DATA_FOLDER_BINARY}, {{"SDL_VIDEODRIVER", "dummy"}});
    WaitForTheLoop();
    const fs::path font_from = c.font_taken ? fs::path(workdir_) : kDataFolder;
    EXPECT_EQ(OpenFile(pid_, "cour.ttf"), (font_from / "font/cour.ttf").string());
    kill(pid_, SIGTERM);
    ExpectExit(0);
    std::string expected = (c.font_taken ? "" : passed(font, c.why_font)) +
                           (c.icon_taken ? huge : passed(icon, c.why_icon));
    EXPECT_EQ(ReadFile(StderrPath()), expected);
    RemoveTree(workdir_);
    RemoveTree(kDataFolder);
    workdir_ = MakeTempDir();
  }
}

void ChownTree(const fs::path& root, const Identity& who) {
  Chown(root, who.uid, who.gid);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    Chown(entry.path(), who.uid, who.gid);
  }
}

// Started by a user (setpriv) in a folder that another user owns, with that
// user's font and icon, the program passes them over and takes the data
// folder's; in a folder of the user's own, or of root's, it takes the
// working directory's.
TEST_F(ProgramTest, StartedInAnotherUsersFolderTakesNoneOfItsFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as other users";
  TestAccounts accounts;
  const Identity user = accounts.User("user");
  const Identity other = accounts.User("other");
  ASSERT_FALSE(HasFailure());
  const std::string huge =
      "Missing image ./anim/icon.gif : a picture of 65535 x 65535 pixels is larger than a surface "
      "holds\n";
  const std::string why =
      ": the folder . belongs to another user (uid " + std::to_string(other.uid) + ")\n";
  struct Case {
    const char* what;
    std::optional<Identity> owner;  // of the working directory and its files; else root
    bool taken;
  };
  const Case cases[] = {
      {"another user's folder", other, false},
      {"the user's own folder", user, true},
      {"root's folder", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(workdir_, {Font::kGood, Icon::kHuge});
    Place(kDataFolder, {Font::kGood, Icon::kGood});
    fs::permissions(workdir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    if (c.owner) ChownTree(workdir_, *c.owner);
    Start({"setpriv", "--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid),
           "--clear-groups", MULTAB_DATA_FOLDER_BINARY},
          {{"SDL_VIDEODRIVER", "dummy"}});
    WaitForTheLoop();
    const fs::path font_from = c.taken ? fs::path(workdir_) : kDataFolder;
    EXPECT_EQ(OpenFile(pid_, "cour.ttf"), (font_from / "font/cour.ttf").string());
    kill(pid_, SIGTERM);
    ExpectExit(0);
    EXPECT_EQ(ReadFile(StderrPath()), c.taken ? huge
                                              : "multab: passing over ./font/cour.ttf" + why +
                                                    "multab: passing over ./anim/icon.gif" + why);
    RemoveTree(workdir_);
    RemoveTree(kDataFolder);
    workdir_ = MakeTempDir();
  }
}

// An absolute data folder is taken only if every folder on its way from /
// is the user's or root's and no one else can write it. A font that is a
// FIFO in every place ends the program at once, with status 1.
TEST_F(ProgramTest, PlacesPassedOverLeadToTheNext) {
  const fs::path tree = MakeTempDir();
  const fs::path program = tree / "bin/multab";
  fs::create_directories(program.parent_path());
  fs::copy(MULTAB_DATA_FOLDER_BINARY, program);
  PlaceDecoderFor(program);
  const std::string beside = BesideProgram(program);
  // The folder above the data folder, not the tree, which holds the decoder too.
  const fs::path open = fs::path(beside).parent_path();
  const std::string data = kDataFolder.string();
  const std::string open_tree = ": the folder " + open.string() + " can be written by every user\n";
  const std::string fifo = ": it is not a regular file\n";

  // The tree beside the program writable by everyone: the data folder's.
  Place(beside, {Font::kGood, Icon::kGood});
  Place(kDataFolder, {Font::kGood, Icon::kGood});
  fs::permissions(open, fs::perms::all);
  Start({program.string()}, {{"SDL_VIDEODRIVER", "dummy"}});
  WaitForTheLoop();
  EXPECT_EQ(OpenFile(pid_, "cour.ttf"), data + "/font/cour.ttf");
  kill(pid_, SIGTERM);
  ExpectExit(0);
  EXPECT_EQ(ReadFile(StderrPath()), "multab: passing over " + beside + "/font/cour.ttf" +
                                        open_tree + "multab: passing over " + beside +
                                        "/anim/icon.gif" + open_tree);
  fs::permissions(open, fs::perms::owner_all);
  RemoveTree(beside);
  RemoveTree(data);

  // FIFOs in every place: nothing waits on one.
  for (const std::string& dir : {workdir_, beside, data}) {
    Place(dir, {Font::kNone, Icon::kGood});
    MakeFifo(fs::path(dir) / "font/cour.ttf");
  }
  Start({program.string()}, {{"SDL_VIDEODRIVER", "dummy"}});
  ExpectExit(1);
  EXPECT_EQ(ReadFile(StderrPath()),
            "multab: passing over ./font/cour.ttf" + fifo + "multab: passing over " + beside +
                "/font/cour.ttf" + fifo + "multab: passing over " + data + "/font/cour.ttf" + fifo +
                "Couldn't open font ./font/cour.ttf or " + beside + "/font/cour.ttf or " + data +
                "/font/cour.ttf: passed over: it is not a regular file\n");
  RemoveTree(tree.string());
}

}  // namespace
