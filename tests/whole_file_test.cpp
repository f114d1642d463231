// PRINT, LOADFILE$ and SAVEFILE on real files in a temporary folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "multab.h"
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
    std::string log = Path("stdout.txt");
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    FILE* sink = std::fopen(log.c_str(), "w");
    dup2(fileno(sink), STDOUT_FILENO);
    call();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::fclose(sink);
    return ReadFile(log);
  }

  std::string dir_;
};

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

TEST(LineFeed, IsOneLineFeed) { EXPECT_EQ(std::string(LF), "\n"); }

}  // namespace
