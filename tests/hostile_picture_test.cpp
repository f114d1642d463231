// ImgLoader on picture files made to crash, hang or exhaust SDL_image's
// readers. Each call runs in a child of the test, so that a crash or a hang
// of the caller is a failure here rather than the end of the test program:
// ImgLoader must return null within seconds, write one "Missing image" line,
// grow the caller's memory by no more than a surface and its copy, and
// leave no process behind.

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "decode_picture.h"
#include "multab.h"
#include "picture_reply.h"
#include "support/as_user.h"
#include "support/dummy_video.h"
#include "support/pictures.h"
#include "support/process.h"
#include "whole_error.h"

// The row's name in place of its bytes in the tests' names.
void PrintTo(const HostilePicture& picture, std::ostream* out) { *out << picture.name; }

namespace {

using Clock = std::chrono::steady_clock;

// The surface and its copy in the display's format, at most 64 MiB each,
// and room for the rest of the call.
constexpr uint64_t kMaxGrowthKiB = 160 * 1024;
// The decoder's deadline is 4 seconds; the rest is the slack of a busy
// machine and a sanitizer build.
constexpr double kMaxSeconds = 15;
// A load that took this long waited for the decoder's deadline (4 s).
constexpr double kDecodeSecondsLimit = 3.5;
// Long enough for a load without the child process to show its hang.
constexpr double kGiveUpSeconds = 45;

// A field of /proc/self/status in KiB, such as VmHWM, the peak resident size.
uint64_t StatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1));
  }
  return 0;
}

// What a call did in a child of the test.
struct Outcome {
  bool returned = false;  // within kGiveUpSeconds
  int status = -1;        // the child's exit status, 128 + signal if one ended it
  double seconds = 0;
  std::string report;  // what the child said of the call, "null" or "surface" first
  std::string message;
};

// Runs `call` in a child with standard error in `stderr_path`; the child
// writes what `call` returns into the pipe and ends.
Outcome InChild(const std::string& stderr_path, const std::function<std::string()>& call) {
  Outcome outcome;
  int report[2];
  if (pipe(report) != 0) return outcome;
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    int error = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(error, STDERR_FILENO);
    std::string said = call();
    ssize_t written = write(report[1], said.data(), said.size());
    _exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  close(report[1]);
  std::optional<int> status = WaitExit(pid, kGiveUpSeconds);
  outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!status) {
    Kill(pid);
    close(report[0]);
    return outcome;
  }
  outcome.returned = true;
  outcome.status = *status;
  outcome.report = ReadPipe(report[0]);
  outcome.message = ReadFile(stderr_path);
  return outcome;
}

// ImgLoader(path) with the peak of the resident memory that it added, and
// whether any process that decoded for the caller is left: the caller's
// children are its decoder servers, which have no child once a load has
// returned.
std::string LoadAndMeasure(const std::string& path) {
  uint64_t before = StatusKiB("VmHWM");  // a fresh fork's peak is its size
  SDL_Surface* image = ImgLoader(path.c_str());
  uint64_t growth = StatusKiB("VmHWM") - before;
  bool children_left = false;
  for (pid_t server : ChildrenOf(getpid())) {
    children_left = children_left || !ChildrenOf(server).empty();
  }
  std::ostringstream said;
  said << (image == nullptr ? "null" : "surface") << " " << growth << " "
       << (children_left ? "children-left" : "no-children");
  if (image != nullptr) SDL_FreeSurface(image);
  return said.str();
}

using HostilePictureTest = DummyVideoTest<::testing::TestWithParam<HostilePicture>>;

TEST_P(HostilePictureTest, GivesNullWithinSecondsInBoundedMemory) {
  const HostilePicture& picture = GetParam();
  std::string path = dir_ + "/" + picture.name;
  std::ofstream(path, std::ios::binary) << picture.bytes;
  Outcome outcome = InChild(dir_ + "/stderr.txt", [&] { return LoadAndMeasure(path); });
  SCOPED_TRACE(std::string(picture.name) + ", which in the caller's process was " + picture.fault);
  ASSERT_TRUE(outcome.returned) << "ImgLoader had not returned after " << kGiveUpSeconds << " s";
  ASSERT_EQ(outcome.status, 0) << "the caller ended";
  EXPECT_LT(outcome.seconds, kMaxSeconds);

  std::istringstream report(outcome.report);
  std::string result, children;
  uint64_t growth_kib = 0;
  report >> result >> growth_kib >> children;
  EXPECT_EQ(result, "null");
  EXPECT_LT(growth_kib, kMaxGrowthKiB);
  EXPECT_EQ(children, "no-children");

  const std::string prefix = "Missing image " + path + " : ";
  ASSERT_EQ(outcome.message.rfind(prefix, 0), 0u) << outcome.message;
  std::string reason = outcome.message.substr(prefix.size());
  ASSERT_FALSE(reason.empty());
  EXPECT_EQ(reason.find('\n'), reason.size() - 1) << "one line: " << outcome.message;
  EXPECT_GT(reason.size(), 1u) << "a reason";
  if (!picture.reason.empty()) {
    EXPECT_EQ(reason, picture.reason + "\n");
  }
}

// A FIFO with no writer would hold the caller in its open, one whose writer
// never writes in its first read, a device in either: each is refused at
// once, the reason named.
class NotRegularFileTest : public DummyVideoTest<> {};

TEST_F(NotRegularFileTest, IsRefusedWithoutWaiting) {
  std::string fifo = dir_ + "/fifo.gif";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string folder = dir_ + "/folder.gif";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::pair<std::string, std::string> cases[] = {
      {fifo, "it is a FIFO, not a regular file"},
      {folder, "it is a folder, not a regular file"},
      {"/dev/zero", "it is a character device, not a regular file"},
  };
  for (bool writer_waits : {false, true}) {
    for (const auto& [path, reason] : cases) {
      SCOPED_TRACE(path + (writer_waits ? ", the FIFO's writer waiting" : ""));
      Outcome outcome = InChild(dir_ + "/stderr.txt", [&, path = path] {
        pid_t writer = writer_waits ? fork() : -1;
        if (writer == 0) {
          open(fifo.c_str(), O_WRONLY);  // waits for the reader below
          pause();
        }
        int reader = writer_waits ? open(fifo.c_str(), O_RDONLY) : -1;
        std::string said = LoadAndMeasure(path);
        if (writer > 0) {
          close(reader);
          kill(writer, SIGKILL);
          waitpid(writer, nullptr, 0);
        }
        return said;
      });
      ASSERT_TRUE(outcome.returned)
          << "ImgLoader had not returned after " << kGiveUpSeconds << " s";
      EXPECT_EQ(outcome.report.rfind("null ", 0), 0u) << outcome.report;
      EXPECT_EQ(outcome.message, "Missing image " + path + " : " + reason + "\n");
    }
  }
}

// What a caller may have set up that the decoding child must not disturb,
// and that must not disturb it.
class CallerTest : public DummyVideoTest<> {
 protected:
  static std::string LoadIcon() {
    SDL_Surface* image = ImgLoader(MULTAB_SOURCE_DIR "/anim/icon.gif");
    std::string said = image == nullptr ? "null" : "surface";
    if (image != nullptr) SDL_FreeSurface(image);
    return said;
  }
  static std::string LoadBroken(const std::string& dir) {
    std::string path = dir + "/zero-wide.gif";
    for (const HostilePicture& p : HostilePictures()) {
      if (p.name == "zero-wide.gif") std::ofstream(path, std::ios::binary) << p.bytes;
    }
    SDL_Surface* image = ImgLoader(path.c_str());
    if (image != nullptr) SDL_FreeSurface(image);
    return image == nullptr ? "null" : "surface";
  }
};

// The child ends without the caller's atexit handlers and without writing
// out the caller's stdio buffers: they run and are written once, by the
// caller. (A file of the caller's own: the child's standard output goes
// nowhere.)
FILE* caller_log = nullptr;
TEST_F(CallerTest, TheCallersExitWorkIsDoneOnce) {
  std::string log = dir_ + "/log.txt";
  Outcome outcome = InChild(dir_ + "/stderr.txt", [&]() -> std::string {
    caller_log = std::fopen(log.c_str(), "w");
    if (caller_log == nullptr) return "no log";
    std::fprintf(caller_log, "written before the loads\n");  // still in the buffer
    std::atexit([] { std::fprintf(caller_log, "exit handler\n"); });
    if (LoadIcon() != "surface" || LoadBroken(dir_) != "null") return "loads went wrong";
    std::exit(0);
  });
  ASSERT_TRUE(outcome.returned);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.report, "");
  EXPECT_EQ(ReadFile(log), "written before the loads\nexit handler\n");
}

// The decoder is a program started afresh, not a fork: a fork handler of
// the caller, which could stall it or touch its state, never runs.
bool fork_handler_ran = false;
TEST_F(CallerTest, TheCallersForkHandlersDoNotRun) {
  Outcome outcome = InChild(dir_ + "/stderr.txt", [] {
    pthread_atfork([] { fork_handler_ran = true; }, nullptr, nullptr);
    std::string said = LoadIcon();
    return said + (fork_handler_ran ? " handler ran" : "");
  });
  ASSERT_TRUE(outcome.returned);
  EXPECT_EQ(outcome.report, "surface");
}

// SIGCHLD ignored, or a handler that reaps every child: the loads still
// tell a whole picture from a crash.
TEST_F(CallerTest, LoadsWhateverTheCallerDoesWithSigchld) {
  for (bool ignore : {true, false}) {
    Outcome outcome = InChild(dir_ + "/stderr.txt", [&] {
      struct sigaction action = {};
      if (ignore) {
        action.sa_handler = SIG_IGN;
      } else {
        action.sa_handler = [](int) {
          int saved = errno;
          while (waitpid(-1, nullptr, WNOHANG) > 0) {
          }
          errno = saved;
        };
      }
      sigaction(SIGCHLD, &action, nullptr);
      return LoadIcon() + " " + LoadBroken(dir_);
    });
    ASSERT_TRUE(outcome.returned) << ignore;
    EXPECT_EQ(outcome.status, 0) << ignore;
    EXPECT_EQ(outcome.report, "surface null") << ignore;
  }
}

// A caller started with standard input, output and error closed: the file
// and the pipe take descriptors 0 to 2, which the child's own redirection
// must not overwrite.
TEST_F(CallerTest, LoadsWithTheStandardStreamsClosed) {
  Outcome outcome = InChild(dir_ + "/stderr.txt", [] {
    for (int fd = 0; fd <= 2; ++fd) close(fd);
    return LoadIcon();
  });
  ASSERT_TRUE(outcome.returned);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.report, "surface");
}

// A decoder taken over by a picture: whatever it tries beyond answering
// ends it, and the load gives null with the reason. The same build decodes
// an ordinary picture.
TEST(SandboxedDecoder, EndsOnAnyCallButAnswering) {
  const char* actions[] = {"open",
                           "connect",
                           "exec",
                           "fork",
                           "write to standard output",
                           "write to a descriptor not given",
                           "map executable memory"};
  for (const char* action : actions) {
    SCOPED_TRACE(action);
    SDL_Surface* image = multab_media::DecodePictureWith(
        MULTAB_MISBEHAVING_DECODER, std::string("misbehave ") + action, "picture.gif");
    EXPECT_EQ(image, nullptr);
    if (image != nullptr) SDL_FreeSurface(image);
    EXPECT_STREQ(SDL_GetError(),
                 "the decoder was ended for a system call that its sandbox does not allow");
  }
  std::string icon = ReadFile(MULTAB_SOURCE_DIR "/anim/icon.gif");
  SDL_Surface* image =
      multab_media::DecodePictureWith(MULTAB_MISBEHAVING_DECODER, icon, "icon.gif");
  ASSERT_NE(image, nullptr) << SDL_GetError();
  EXPECT_EQ(image->w, 32);
  SDL_FreeSurface(image);
}

// The decoder holds standard descriptors on /dev/null and its reply's
// pipe, none of a caller that left its own open across exec and closed its
// standard ones.
TEST(SandboxedDecoder, HoldsOnlyItsOwnDescriptors) {
  Outcome outcome = InChild("/dev/null", [] {
    int inherited = dup2(open("/etc/passwd", O_RDONLY), 9);  // without O_CLOEXEC
    std::string says = inherited < 0 ? "no file " : "";
    for (int fd = 0; fd <= 2; ++fd) close(fd);
    SDL_Surface* image = multab_media::DecodePictureWith(MULTAB_MISBEHAVING_DECODER,
                                                         "misbehave descriptors", "picture.gif");
    return says + (image == nullptr ? SDL_GetError() : "a surface");
  });
  ASSERT_TRUE(outcome.returned);
  EXPECT_EQ(outcome.report, "0:/dev/null 1:/dev/null 2:/dev/null 4:pipe");
}

// A file that, started as a decoder, leaves `mark` and answers nothing.
void WriteMarkingDecoder(const std::string& path, const std::string& mark) {
  std::ofstream(path) << "#!/bin/sh\n: >'" << mark << "'\n";
  chmod(path.c_str(), 0755);
}

// The build tree's decoder, where a program of the build tree finds it.
std::string BuiltDecoder() { return ReadFile(multab_media::DecoderPlaces().front()); }

// A copy of the decoder in a folder that others could write, or behind a
// link, is never started: null, and the reason names the place and what
// was wrong with it.
TEST(DecoderPlace, AnUntrustedPlaceGivesNullAndWhy) {
  const std::string dir = MakeTempDir();
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const std::string open_folder = dir + "/open", mark = dir + "/ran";
  ASSERT_EQ(mkdir(open_folder.c_str(), 0755), 0);
  ASSERT_EQ(chmod(open_folder.c_str(), 0777), 0);
  WriteMarkingDecoder(open_folder + "/multab-decoder", mark);
  ASSERT_EQ(symlink((open_folder + "/multab-decoder").c_str(), (dir + "/link").c_str()), 0);
  const std::string icon = ReadFile(MULTAB_SOURCE_DIR "/anim/icon.gif");
  const std::pair<std::string, std::string> cases[] = {
      {open_folder + "/multab-decoder",
       "the folder " + open_folder + " can be written by every user"},
      {dir + "/link", dir + "/link is a symbolic link"},
      {dir + "/none", "No such file or directory"},
  };
  for (const auto& [place, why] : cases) {
    SDL_Surface* image = multab_media::DecodePictureWith(place.c_str(), icon, "icon.gif");
    EXPECT_EQ(image, nullptr) << place;
    if (image != nullptr) SDL_FreeSurface(image);
    EXPECT_EQ(multab_media::WholeError(), place + ": " + why);
  }
  EXPECT_FALSE(std::filesystem::exists(mark)) << "an untrusted decoder ran";
  RemoveTree(dir);
}

// The file that was judged is the file started: a decoder renamed over by
// another program while the start is held up (strace's delay on the exec)
// still decodes, and the other program never runs.
TEST(DecoderPlace, StartsTheFileThatWasJudged) {
  const std::string dir = MakeTempDir();
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const std::string place = dir + "/multab-decoder", other = dir + "/other", mark = dir + "/ran";
  std::ofstream(place, std::ios::binary) << BuiltDecoder();
  ASSERT_EQ(chmod(place.c_str(), 0755), 0);
  WriteMarkingDecoder(other, mark);
  const std::string icon = ReadFile(MULTAB_SOURCE_DIR "/anim/icon.gif");
  pid_t tracer = -1;
  pid_t child = StartTraced(
      {"-f", "-o", "/dev/null", "-e", "inject=execve,execveat:delay_enter=1500000"},
      [&] {
        std::thread swap([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
          rename(other.c_str(), place.c_str());
        });
        SDL_Surface* image = multab_media::DecodePictureWith(place.c_str(), icon, "icon.gif");
        swap.join();
        if (image == nullptr) return 1;
        SDL_FreeSurface(image);
        return 0;
      },
      tracer);
  if (child < 0) GTEST_SKIP() << "strace can't trace a child here";
  std::optional<int> status = WaitExit(child, kGiveUpSeconds);
  if (!status) Kill(child);
  WaitExit(tracer, 10);
  EXPECT_EQ(status, std::optional<int>(0)) << "no picture from the decoder that was judged";
  EXPECT_FALSE(std::filesystem::exists(mark)) << "the program renamed over the decoder ran";
  EXPECT_FALSE(std::filesystem::exists(other)) << "the rename never happened";
  RemoveTree(dir);
}

// A program copied out of the build tree looks for its decoder by the path
// from its own folder, and then where install puts it. Where the first is
// in a folder of another user's and the second is missing, it gets no
// picture and says why: no other place is tried, and nothing of the other
// user's runs. With the folder its own, the copy decodes there.
TEST(DecoderPlace, NoTrustedDecoderMeansNoPicture) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  if (MULTAB_SHARED_MEDIA) GTEST_SKIP() << "a shared multab_media looks from its own folder";
  const std::string installed = multab_media::DecoderPlaces().back();
  if (access(installed.c_str(), F_OK) == 0)
    GTEST_SKIP() << "a decoder is installed at " << installed;
  const std::string tree = MakeTempDir();
  ASSERT_EQ(chmod(tree.c_str(), 0755), 0);
  const std::string bin = tree + "/bin", libexec = tree + "/libexec/multab", mark = tree + "/ran";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(libexec);
  std::filesystem::copy_file(MULTAB_LOAD_PICTURE, bin + "/load_picture");
  WriteMarkingDecoder(libexec + "/multab-decoder", mark);
  ASSERT_EQ(chown(libexec.c_str(), 65534, 65534), 0);
  const std::string log = tree + "/stderr.txt";
  auto run = [&] {
    pid_t pid = Spawn({{bin + "/load_picture", MULTAB_SOURCE_DIR "/anim/icon.gif"}, "", {}, log});
    return WaitExit(pid, kGiveUpSeconds);
  };
  EXPECT_EQ(run(), std::optional<int>(1));
  const std::string said = ReadFile(log);
  const std::string expected = "Missing image " MULTAB_SOURCE_DIR
                               "/anim/icon.gif : no decoder that no other user could have put "
                               "there: " +
                               libexec + "/multab-decoder: the folder " + libexec +
                               " belongs to another user (uid 65534); " + installed + ": ";
  EXPECT_EQ(said.substr(0, expected.size()), expected) << said;
  EXPECT_FALSE(std::filesystem::exists(mark)) << "the other user's decoder ran";

  ASSERT_EQ(chown(libexec.c_str(), 0, 0), 0);
  std::ofstream(libexec + "/multab-decoder", std::ios::binary) << BuiltDecoder();
  EXPECT_EQ(run(), std::optional<int>(0)) << ReadFile(log);
  RemoveTree(tree);
}

// A thread that forks (without exec) while a load runs holds a copy of the
// reply pipe's writing end: the loads read the reply's own length and
// don't wait for the pipe's end. Two threads load at once while a third
// forks every millisecond (the end is open in the caller for well under
// one, from the pipe to the decoder's start), each child holding what it
// copied until the loads are done.
TEST(DecoderReply, LoadsDoNotWaitForAForkedCopyOfThePipe) {
  Outcome outcome = InChild("/dev/null", [] {
    const std::string icon = ReadFile(MULTAB_SOURCE_DIR "/anim/icon.gif");
    std::atomic<bool> loading{true};
    int release[2];
    if (pipe(release) != 0) return std::string("no pipe");
    std::thread forker([&] {
      std::vector<pid_t> children;
      while (loading && children.size() < 1000) {
        pid_t pid = fork();
        if (pid == 0) {
          close(release[1]);
          char done = 0;
          ssize_t ignored = read(release[0], &done, 1);  // until the loads are done
          _exit(static_cast<int>(ignored));
        }
        if (pid > 0) children.push_back(pid);
        usleep(1000);
      }
      while (loading) usleep(1000);
      close(release[1]);
      for (pid_t pid : children) waitpid(pid, nullptr, 0);
    });
    constexpr int kLoads = 10;
    std::atomic<int> pictures{0};
    std::atomic<double> slowest{0};
    auto load = [&] {
      for (int i = 0; i < kLoads; ++i) {
        auto start = Clock::now();
        SDL_Surface* image = multab_media::DecodePicture(icon, "icon.gif");
        double took = std::chrono::duration<double>(Clock::now() - start).count();
        if (took > slowest) slowest = took;
        if (image != nullptr) ++pictures;
        if (image != nullptr) SDL_FreeSurface(image);
      }
    };
    std::thread other(load);
    load();
    other.join();
    loading = false;
    forker.join();
    std::ostringstream said;
    said << pictures << " of " << 2 * kLoads << ", the slowest ";
    said << (slowest < kDecodeSecondsLimit ? "within" : "past") << " the deadline";
    return said.str();
  });
  ASSERT_TRUE(outcome.returned);
  EXPECT_EQ(outcome.report, "20 of 20, the slowest within the deadline");
}

// What `loads` returns, run in a child that strace traces with `options`;
// nullopt where strace can't trace it here.
std::optional<std::string> Traced(const std::vector<std::string>& options,
                                  const std::function<std::string()>& loads) {
  int report[2];
  if (pipe(report) != 0) return std::nullopt;
  pid_t tracer = -1;
  pid_t child = StartTraced(
      options,
      [&] {
        close(report[0]);
        std::string said = loads();
        return write(report[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0
                                                                                               : 1;
      },
      tracer);
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return std::nullopt;
  }
  std::optional<int> status = WaitExit(child, kGiveUpSeconds);
  if (!status) Kill(child);
  WaitExit(tracer, 10);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<size_t>(n));
  }
  close(report[0]);
  return status == std::optional<int>(0) ? said : "the traced child failed";
}

// A reply longer or shorter than its picture is refused, with the reason,
// while another thread's forked child holds a copy of the reply's pipe, so
// that the pipe's end never comes: strace holds the start of the decoder
// 50 ms with the pipe open, and a thread forks every half millisecond.
// Where the kernel gives no pidfd (strace makes pidfd_open fail), the
// decoder is watched by its id, alike.
TEST(DecoderReply, MoreOrLessThanThePictureIsRefused) {
  auto loads = [] {
    int hold[2];
    if (pipe(hold) != 0) return std::string("no pipe");
    std::string said;
    for (const char* action : {"answer twice", "answer half"}) {
      std::atomic<bool> loading{true};
      std::thread forker([&] {
        std::vector<pid_t> children;
        while (loading && children.size() < 500) {
          pid_t pid = fork();
          if (pid == 0) {
            char done = 0;
            close(hold[1]);
            _exit(static_cast<int>(read(hold[0], &done, 1)));
          }
          if (pid > 0) children.push_back(pid);
          usleep(500);
        }
        while (loading) usleep(1000);
        for (pid_t pid : children) {
          kill(pid, SIGKILL);
          waitpid(pid, nullptr, 0);
        }
      });
      auto start = Clock::now();
      SDL_Surface* image = multab_media::DecodePictureWith(
          MULTAB_MISBEHAVING_DECODER, std::string("misbehave ") + action, "picture.gif");
      double took = std::chrono::duration<double>(Clock::now() - start).count();
      loading = false;
      forker.join();
      said += std::string(image == nullptr ? SDL_GetError() : "a surface") +
              (took < kDecodeSecondsLimit ? "" : " (late)") + "; ";
      if (image != nullptr) SDL_FreeSurface(image);
    }
    return said;
  };
  const std::string refused =
      "the decoder sent more than the picture; the decoder ended before the whole picture came; ";
  const std::vector<std::string> hold = {"-f", "-o", "/dev/null", "-e",
                                         "inject=vfork:delay_exit=50000"};
  std::optional<std::string> said = Traced(hold, loads);
  if (!said) GTEST_SKIP() << "strace can't trace a child here (or delay its vfork)";
  EXPECT_EQ(*said, refused);
  std::vector<std::string> no_pidfd = hold;
  no_pidfd.insert(no_pidfd.end(), {"-e", "inject=pidfd_open:error=ENOSYS"});
  EXPECT_EQ(Traced(no_pidfd, loads), std::optional<std::string>(refused)) << "without pidfds";
}

// Replies that a decoder taken over by a picture may send. Each is refused
// with its reason, having had no more than its header read: no byte of
// pixels goes into a surface that doesn't hold them.
struct HostileReply {
  const char* name;
  multab_media::ReplyHeader header;
  std::string reason;
};

multab_media::ReplyHeader Form(int32_t width, int32_t height, uint8_t bits,
                               std::array<uint32_t, 4> masks = {}) {
  multab_media::ReplyHeader header = {};
  header.width = width;
  header.height = height;
  header.bits_per_pixel = bits;
  std::copy(masks.begin(), masks.end(), header.masks);
  return header;
}

// The reply in `bytes`, `taken` of them read.
SDL_Surface* ReadReplyFrom(const std::string& bytes, size_t& taken) {
  return multab_media::ReadReply([&](void* to, size_t n) {
    if (n > bytes.size() - taken) return false;
    std::memcpy(to, bytes.data() + taken, n);
    taken += n;
    return true;
  });
}

multab_media::ReplyHeader With(multab_media::ReplyHeader header,
                               const std::function<void(multab_media::ReplyHeader&)>& change) {
  change(header);
  return header;
}

TEST(HostileReply, IsRefusedBeforeAnyPixelIsRead) {
  using H = multab_media::ReplyHeader;
  const HostileReply replies[] = {
      {"252 bits a pixel, 0 bytes", Form(1024, 4, 252),
       "SDL_image made a picture of 252 bits a pixel, which ImgLoader does not take"},
      {"4 bits a pixel", Form(2, 2, 4),
       "SDL_image made a picture of 4 bits a pixel, which ImgLoader does not take"},
      {"no pixels", Form(0, 5, 32), "SDL_image made a picture of 0 x 5 pixels"},
      {"a negative height", Form(5, -1, 32), "SDL_image made a picture of 5 x -1 pixels"},
      {"a row past the 16-bit pitch", Form(16384, 1, 32),
       "a picture of 16384 x 1 pixels is larger than a surface holds"},
      {"too many pixels", Form(4097, 4096, 8),
       "a picture of 4097 x 4096 pixels is more than the 16777216 that ImgLoader takes"},
      {"300 palette colours", With(Form(2, 2, 8), [](H& h) { h.colours = 300; }),
       "the decoder sent 300 palette colours for 8 bits a pixel"},
      {"a palette at 32 bits", With(Form(2, 2, 32), [](H& h) { h.colours = 2; }),
       "the decoder sent 2 palette colours for 32 bits a pixel"},
      {"a mask past the depth", Form(2, 1, 16, {0xFF0000, 0xFF00, 0xFF, 0}),
       "the decoder sent colour masks that don't fit 16 bits a pixel"},
      {"masks that overlap", Form(2, 1, 32, {0xFF00, 0xFFFF, 0xFF0000, 0}),
       "the decoder sent colour masks that don't fit 32 bits a pixel"},
      {"a key past the depth",
       With(Form(2, 1, 8), [](H& h) { h.flags = SDL_SRCCOLORKEY, h.color_key = 256; }),
       "the decoder sent a colour key or flags that don't fit the picture"},
      {"flags of SDL's own", With(Form(2, 1, 32), [](H& h) { h.flags = SDL_PREALLOC; }),
       "the decoder sent a colour key or flags that don't fit the picture"},
      {"an error text too long", With(H{}, [](H& h) { h.error_length = 1025; }),
       "the decoder sent an error text of 1025 bytes"},
  };
  for (const HostileReply& reply : replies) {
    SCOPED_TRACE(reply.name);
    std::string bytes(reinterpret_cast<const char*>(&reply.header), sizeof reply.header);
    bytes += std::string(1 << 20, '\xAA');  // pixels enough for any of them
    size_t taken = 0;
    SDL_ClearError();
    SDL_Surface* image = ReadReplyFrom(bytes, taken);
    EXPECT_EQ(image, nullptr);
    if (image != nullptr) SDL_FreeSurface(image);
    EXPECT_EQ(taken, sizeof reply.header);
    EXPECT_EQ(SDL_GetError(), reply.reason);
  }
}

// A decoder's error text goes into the caller's one line on standard error:
// no line feed or terminal control of the decoder's reaches it.
TEST(HostileReply, ErrorTextIsOnePrintableLine) {
  const std::string text =
      "line one\n\x1b[2Jline \x9b"
      "2";
  multab_media::ReplyHeader header = {};
  header.error_length = static_cast<uint32_t>(text.size());
  std::string bytes = std::string(reinterpret_cast<const char*>(&header), sizeof header) + text;
  size_t taken = 0;
  SDL_Surface* image = ReadReplyFrom(bytes, taken);
  EXPECT_EQ(image, nullptr);
  EXPECT_STREQ(SDL_GetError(), "line one??[2Jline ?2");
}

std::string RowName(const ::testing::TestParamInfo<HostilePicture>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, HostilePictureTest, ::testing::ValuesIn(HostilePictures()),
                         RowName);

}  // namespace
