// The ports in examples/ports/ beside the BASIC programs they were ported
// from: yabasic runs each program, reading in.txt and writing out.txt in a
// folder of its own, and the port runs on the same in.txt; the two outputs
// must be the same byte for byte. Each input is tried as it is (LF lines),
// with CR LF lines, and without its final line feed. Where yabasic is not
// installed, the comparisons are skipped.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "multab.h"
#include "support/process.h"

namespace {

struct Port {
  const char* name;     // examples/ports/<name>.bas, .cpp and .txt
  const char* program;  // the port's path
};

const Port kPorts[] = {{"columns", MULTAB_PORT_COLUMNS},
                       {"adventure", MULTAB_PORT_ADVENTURE},
                       {"caesar", MULTAB_PORT_CAESAR},
                       {"translate", MULTAB_PORT_TRANSLATE}};

// The name alone, for the tests' names.
void PrintTo(const Port& port, std::ostream* out) { *out << port.name; }

enum Ending { kLf, kCrLf, kNoFinalLf };

// The example input, whose lines end in LF, with its lines ended as asked.
std::string Input(const std::string& name, Ending ending) {
  std::string text = ReadFile(std::string(MULTAB_PORTS_DIR) + "/" + name + ".txt");
  if (ending == kCrLf) text = REPLACE$(text, LF, "\r\n");
  if (ending == kNoFinalLf && !text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Runs `argv` in `dir` and returns its exit status; its standard error goes
// into stderr.txt.
std::optional<int> RunIn(const std::vector<std::string>& argv, const std::string& dir) {
  ChildCommand command;
  command.argv = argv;
  command.workdir = dir;
  command.stderr_path = dir + "/stderr.txt";
  const pid_t pid = Spawn(command);
  const std::optional<int> status = WaitExit(pid, 60);
  if (!status) Kill(pid);
  return status;
}

class Ports : public ::testing::TestWithParam<std::tuple<Port, Ending>> {
 protected:
  void SetUp() override {
    if (std::string(MULTAB_YABASIC).empty()) {
      GTEST_SKIP() << "yabasic is not installed (Debian's package yabasic)";
    }
    dir_ = MakeTempDir();
  }
  void TearDown() override {
    if (!dir_.empty()) RemoveTree(dir_);
  }

  std::string dir_;
};

TEST_P(Ports, GiveTheInterpretersOutput) {
  const auto& [port, ending] = GetParam();
  ASSERT_TRUE(SAVEFILE(Input(port.name, ending), dir_ + "/in.txt"));

  const std::string program = std::string(MULTAB_PORTS_DIR) + "/" + port.name + ".bas";
  ASSERT_EQ(RunIn({MULTAB_YABASIC, program}, dir_), 0) << ReadFile(dir_ + "/stderr.txt");
  ASSERT_EQ(ReadFile(dir_ + "/stderr.txt"), "");
  const std::string expected = ReadFile(dir_ + "/out.txt");
  ASSERT_NE(expected, "") << "yabasic wrote nothing";

  ASSERT_EQ(RunIn({port.program, dir_ + "/in.txt", dir_ + "/port.txt"}, dir_), 0)
      << ReadFile(dir_ + "/stderr.txt");
  EXPECT_EQ(ReadFile(dir_ + "/port.txt"), expected);
}

std::string Name(const ::testing::TestParamInfo<Ports::ParamType>& info) {
  static const char* const kEndings[] = {"LF", "CRLF", "NoFinalLF"};
  return std::string(std::get<0>(info.param).name) + "_" + kEndings[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EachPort, Ports,
                         ::testing::Combine(::testing::ValuesIn(kPorts),
                                            ::testing::Values(kLf, kCrLf, kNoFinalLf)),
                         Name);

}  // namespace
