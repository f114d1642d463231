// PRINT, LOADFILE$ and SAVEFILE on real files in a temporary folder.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "multab.h"
#include "support/as_user.h"
#include "support/capture.h"
#include "support/file_tree.h"
#include "support/process.h"

namespace {

using namespace std::string_literals;

class WholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override { RemoveTree(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string Write(const std::string& name, const std::string& content) {
    std::ofstream(Path(name), std::ios::binary) << content;
    return Path(name);
  }

  // Runs `call` with standard output going to a file, and returns what it wrote.
  template <typename Call>
  std::string CaptureStdout(Call call) {
    return CaptureOutput(STDOUT_FILENO, Path("stdout.txt"), call);
  }

  std::string dir_;
};

mode_t FileType(const std::string& path) { return Lstat(path).st_mode & S_IFMT; }

constexpr uid_t kNobody = 65534;

TEST_F(WholeFileTest, PrintWritesTheTextAndOneLineFeed) {
  EXPECT_EQ(CaptureStdout([] { PRINT(""); }), "\n");
  EXPECT_EQ(CaptureStdout([] { PRINT("abc"); }), "abc\n");
  EXPECT_EQ(CaptureStdout([] { PRINT("a\0b\r\n"s); }), "a\0b\r\n\n"s);
  EXPECT_EQ(CaptureStdout([] {
              PRINT("one");
              PRINT("two");
            }),
            "one\ntwo\n");
}

TEST_F(WholeFileTest, LoadEndsEveryLineWithOneLineFeed) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\nb\n", "a\nb\n"},
      {"a\nb", "a\nb\n"},
      {"\n", "\n"},
      {"\n\n", "\n\n"},
      {"", ""},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\r\nb\r", "a\r\nb\r\n"},
      {"  x\0y  \n\0"s, "  x\0y  \n\0\n"s},
      {"\xff\xfe\n", "\xff\xfe\n"},
      {"ERROR", "ERROR\n"},
  };
  for (const auto& [content, expected] : cases) {
    std::string path = Write("f.txt", content);
    std::string printed = CaptureStdout([&] { EXPECT_EQ(LOADFILE$(path), expected) << content; });
    EXPECT_EQ(printed, "");
  }
}

TEST_F(WholeFileTest, LoadReadsFilesLargerThanOneBlock) {
  std::string content;
  for (int i = 0; content.size() < 3'000'000; ++i) content += "line " + std::to_string(i) + "\n";
  content += "last line without end";
  EXPECT_EQ(LOADFILE$(Write("big.txt", content)), content + "\n");
}

// A pipe has no size that fstat knows; it is read in blocks to its end.
TEST_F(WholeFileTest, LoadReadsAPipeToItsEnd) {
  std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string content(400'000, 'p');
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << content; });
  std::string loaded = LOADFILE$(fifo);
  writer.join();
  EXPECT_EQ(loaded, content + "\n");
}

TEST_F(WholeFileTest, LoadReportsWhatItCannotRead) {
  mkdir(Path("folder").c_str(), 0755);
  for (const std::string& name :
       {Path("missing.txt"), Path("no/such/folder.txt"), Path("folder"), std::string()}) {
    std::string result;
    EXPECT_EQ(CaptureStdout([&] { result = LOADFILE$(name); }), "Error opening file\n") << name;
    EXPECT_EQ(result, "ERROR") << name;
  }
}

TEST_F(WholeFileTest, LoadNameEndsAtAZeroByte) {
  std::string path = Write("real.txt", "x");
  EXPECT_EQ(LOADFILE$(path + "\0ignored"s), "x\n");
}

TEST_F(WholeFileTest, SaveWritesExactlyTheText) {
  std::string path = Path("out.txt");
  EXPECT_TRUE(SAVEFILE("abc", path));
  EXPECT_EQ(ReadFile(path), "abc");
  EXPECT_TRUE(SAVEFILE("x", path));  // replaces, does not append
  EXPECT_EQ(ReadFile(path), "x");
  EXPECT_TRUE(SAVEFILE("", path));
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_TRUE(SAVEFILE("a\0b\r\n\xff"s, path));
  EXPECT_EQ(ReadFile(path), "a\0b\r\n\xff"s);
}

TEST_F(WholeFileTest, SaveReportsFailureSilently) {
  mkdir(Path("folder").c_str(), 0755);
  struct Case {
    std::string name;
    const char* why;
  };
  const Case cases[] = {
      {Path("no/such/folder.txt"), "missing folder"},
      {Path("folder"), "a folder"},
      {"/dev/full", "a full device"},
  };
  for (const Case& c : cases) {
    bool saved = true;
    EXPECT_EQ(CaptureStdout([&] { saved = SAVEFILE("some text", c.name); }), "") << c.why;
    EXPECT_FALSE(saved) << c.why;
  }
  struct stat info;
  EXPECT_NE(stat(Path("no").c_str(), &info), 0);  // nothing was created
}

TEST_F(WholeFileTest, SavedTextComesBackWithItsLastLineEnded) {
  for (const std::string& text : {""s, "a\n"s, "a\nb"s, "\0\n\0"s, std::string(200'000, 'z')}) {
    std::string path = Path("round.txt");
    ASSERT_TRUE(SAVEFILE(text, path));
    bool ended = text.empty() || text.back() == '\n';
    EXPECT_EQ(LOADFILE$(path), ended ? text : text + "\n");
  }
}

// A save that the file size limit stops part-way: in place it would have
// truncated the old file first.
TEST_F(WholeFileTest, SaveThatFailsPartWayKeepsTheOldFile) {
  const std::string old = Pattern(300'000, 1);
  const std::string path = Write("keep.txt", old);
  int status = InChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1 << 20, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    return SAVEFILE(std::string(2 << 20, 'n'), path) ? 1 : 0;
  });
  EXPECT_EQ(status, 0) << "a save over the file size limit did not fail";
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"keep.txt"});
}

TEST_F(WholeFileTest, SaveOntoAFullFileSystemKeepsTheOldFile) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const std::string small = Path("small");
  ASSERT_EQ(mkdir(small.c_str(), 0755), 0);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    std::string at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};

  const std::string old = Pattern(600'000, 2);
  const std::string path = small + "/f.txt";
  ASSERT_TRUE(SAVEFILE(old, path));
  EXPECT_FALSE(SAVEFILE(std::string(2 << 20, 'n'), path));
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(Names(small), std::vector<std::string>{"f.txt"});
  // A new file that does not fit is removed again.
  EXPECT_FALSE(SAVEFILE(std::string(2 << 20, 'n'), small + "/new.txt"));
  EXPECT_EQ(Names(small), std::vector<std::string>{"f.txt"});
  // What fits beside the old file replaces it.
  const std::string fits = Pattern(300'000, 3);
  EXPECT_TRUE(SAVEFILE(fits, path));
  EXPECT_EQ(ReadFile(path), fits);
  EXPECT_EQ(Names(small), std::vector<std::string>{"f.txt"});
}

TEST_F(WholeFileTest, SaveKeepsTheFileMode) {
  for (mode_t mode : {0600, 0640, 0604, 0755, 0700}) {
    const std::string path = Write("mode.txt", "old");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    EXPECT_TRUE(SAVEFILE("new", path));
    struct stat info {};
    stat(path.c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(ReadFile(path), "new");
  }
  // A new file gets what the process's umask leaves of 0666.
  const mode_t mask = umask(0);
  umask(mask);
  const std::string fresh = Path("fresh.txt");
  ASSERT_TRUE(SAVEFILE("x", fresh));
  struct stat info {};
  stat(fresh.c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
}

TEST_F(WholeFileTest, SaveThroughASymlinkKeepsTheLink) {
  const std::string target = Write("target.txt", "old");
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink("target.txt", Path("link").c_str()), 0);
  ASSERT_EQ(symlink("../link", Path("sub/chain").c_str()), 0);  // a link to a link
  ASSERT_EQ(symlink(target.c_str(), Path("absolute").c_str()), 0);
  for (const char* name : {"link", "sub/chain", "absolute"}) {
    const std::string text = std::string("through ") + name;
    EXPECT_TRUE(SAVEFILE(text, Path(name))) << name;
    EXPECT_EQ(ReadFile(target), text) << name;
  }
  for (const char* name : {"link", "sub/chain", "absolute"}) {
    EXPECT_EQ(FileType(Path(name)), S_IFLNK) << name;
  }
  EXPECT_EQ(FileType(target), S_IFREG);
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"absolute", "link", "sub", "target.txt"}));
  EXPECT_EQ(Names(Path("sub")), std::vector<std::string>{"chain"});

  // A link to a file that does not exist yet creates it.
  ASSERT_EQ(symlink("made.txt", Path("dangling").c_str()), 0);
  EXPECT_TRUE(SAVEFILE("made", Path("dangling")));
  EXPECT_EQ(FileType(Path("dangling")), S_IFLNK);
  EXPECT_EQ(ReadFile(Path("made.txt")), "made");
}

TEST_F(WholeFileTest, SaveWritesIntoAFifo) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string text(300'000, 'f');
  std::string received;
  std::thread reader([&] { received = ReadFile(fifo); });
  EXPECT_TRUE(SAVEFILE(text, fifo));
  reader.join();
  EXPECT_EQ(received, text);
  EXPECT_EQ(FileType(fifo), S_IFIFO);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"fifo"});
}

// /dev/stdout leads through /proc to the process's own standard output, here
// a file: it is written through that open file, not replaced by a new one.
TEST_F(WholeFileTest, SaveOntoDevStdoutWritesTheOpenFile) {
  struct stat before {
  }, after{};
  bool saved = false;
  const std::string out = CaptureStdout([&] {
    fstat(STDOUT_FILENO, &before);
    saved = SAVEFILE("to stdout", "/dev/stdout");
  });
  stat(Path("stdout.txt").c_str(), &after);
  EXPECT_TRUE(saved);
  EXPECT_EQ(out, "to stdout");
  EXPECT_EQ(before.st_ino, after.st_ino);
}

// A folder that takes no new file, though the file in it may be written: as
// another user than root, who may create files anywhere.
TEST_F(WholeFileTest, SaveWritesInPlaceWhereTheFolderTakesNoNewFile) {
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  const std::string locked = Path("locked"), open = Path("open");
  const std::string writable = locked + "/writable.txt", read_only = open + "/read-only.txt";
  for (const std::string& folder : {locked, open}) ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  std::ofstream(writable) << "old";
  std::ofstream(read_only) << "old";
  ASSERT_EQ(chmod(writable.c_str(), 0644), 0);
  ASSERT_EQ(chmod(read_only.c_str(), 0444), 0);
  if (geteuid() == 0) {
    for (const std::string& p : {locked, open, writable, read_only}) {
      ASSERT_EQ(chown(p.c_str(), kNobody, kNobody), 0) << p;
    }
  }
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  const int status = InChild([&] {
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      return 9;
    }
    return (SAVEFILE("new text", writable) ? 0 : 1) | (SAVEFILE("new text", read_only) ? 2 : 0);
  });
  chmod(locked.c_str(), 0755);
  ASSERT_NE(status, 9) << "cannot become user " << kNobody;
  EXPECT_EQ(status & 1, 0) << "the writable file in the locked folder was not saved";
  EXPECT_EQ(status & 2, 0) << "the read-only file was replaced";
  EXPECT_EQ(ReadFile(writable), "new text");
  EXPECT_EQ(ReadFile(read_only), "old");
  EXPECT_EQ(Names(locked), std::vector<std::string>{"writable.txt"});
  EXPECT_EQ(Names(open), std::vector<std::string>{"read-only.txt"});
}

// The caller's SIGPIPE handling around a save into a FIFO whose reader goes
// away once the FIFO is full: the default action (which would end the
// process), a handler (which must not run), and the signal blocked with one
// already pending, for the thread or for the whole process (which must stay
// the only one: once unblocked, the handler runs once).
TEST_F(WholeFileTest, SaveIntoAPipeWithoutReaderReturnsFalse) {
  static int handled = 0;
  enum Pending { kNone, kForTheThread, kForTheProcess };
  struct Case {
    const char* what;
    void (*handler)(int);
    Pending pending;
  };
  const auto count = [](int) { ++handled; };
  const Case cases[] = {
      {"default action", SIG_DFL, kNone},
      {"handler", count, kNone},
      {"blocked, one pending for the thread", SIG_DFL, kForTheThread},
      {"blocked, one pending for the process", count, kForTheProcess},
  };
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  for (const Case& c : cases) {
    handled = 0;
    struct sigaction action {
    }, saved_action{};
    action.sa_handler = c.handler;
    sigaction(SIGPIPE, &action, &saved_action);
    sigset_t saved_mask, mask_before, mask_after, pending;
    pthread_sigmask(SIG_BLOCK, nullptr, &saved_mask);
    if (c.pending != kNone) {
      pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
      // No other thread runs here to take the process's signal.
      c.pending == kForTheThread ? pthread_kill(pthread_self(), SIGPIPE) : kill(getpid(), SIGPIPE);
    }
    pthread_sigmask(SIG_BLOCK, nullptr, &mask_before);

    // Open for reading first, so that the save's open does not wait.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int capacity = fcntl(reader, F_GETPIPE_SZ);
    std::thread closer([&] {
      for (int queued = 0; ioctl(reader, FIONREAD, &queued) == 0 && queued < capacity;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      close(reader);
    });
    const bool saved = SAVEFILE(std::string(4 * static_cast<size_t>(capacity), 'p'), fifo);
    closer.join();

    pthread_sigmask(SIG_BLOCK, nullptr, &mask_after);
    sigpending(&pending);
    EXPECT_FALSE(saved) << c.what;
    EXPECT_EQ(handled, 0) << c.what;
    EXPECT_EQ(sigismember(&mask_after, SIGPIPE), sigismember(&mask_before, SIGPIPE)) << c.what;
    EXPECT_EQ(sigismember(&pending, SIGPIPE), c.pending != kNone ? 1 : 0) << c.what;
    if (c.pending == kForTheThread) {
      const timespec now{};
      sigtimedwait(&pipe_only, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
    if (c.pending == kForTheProcess) {
      EXPECT_EQ(handled, 1) << c.what;
    }
    sigaction(SIGPIPE, &saved_action, nullptr);
  }
}

TEST(LineFeed, IsOneLineFeed) { EXPECT_EQ(std::string(LF), "\n"); }

}  // namespace
