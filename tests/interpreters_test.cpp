// The BASIC functions beside Debian's BASIC interpreters: each of bwbasic,
// yabasic and brandy that is installed runs a program of the same calls in
// its own dialect, which writes one answer a line into a file, and each
// answer must be the library's. A call that an interpreter lacks, or where
// it is known to differ, has no expression for it (the differences are in
// the table's comments). An interpreter that is not installed is skipped.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "multab.h"
#include "support/process.h"

namespace {

enum DialectIndex { kBwbasic, kYabasic, kBrandy, kDialects };

struct Dialect {
  const char* program;
  // A program that writes `[` + each string expression + `]` as a line of
  // out.txt.
  std::string (*writer)(const std::vector<std::string>& expressions);
  // How a number's STR$ looks: bwbasic puts a space before every number,
  // the others none.
  bool space_before_numbers;
};

std::string Bwbasic(const std::vector<std::string>& expressions) {
  std::string program = "OPEN \"out.txt\" FOR OUTPUT AS #1\n";
  for (const std::string& e : expressions) program += "PRINT #1, \"[\" + " + e + " + \"]\"\n";
  return program + "CLOSE #1\nSYSTEM\n";
}

std::string Yabasic(const std::vector<std::string>& expressions) {
  std::string program = "open #1, \"out.txt\", \"w\"\n";
  for (const std::string& e : expressions) program += "print #1 \"[\" + " + e + " + \"]\"\n";
  return program + "close #1\n";
}

std::string Brandy(const std::vector<std::string>& expressions) {
  std::string program = "f%=OPENOUT(\"out.txt\")\n";
  for (const std::string& e : expressions) program += "BPUT#f%, \"[\" + " + e + " + \"]\"\n";
  return program + "CLOSE#f%\nQUIT\n";
}

const Dialect kDialect[kDialects] = {
    {"bwbasic", Bwbasic, true}, {"yabasic", Yabasic, false}, {"brandy", Brandy, false}};

// The interpreter's path on PATH, or "" where it is not installed.
std::string Installed(const char* program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  for (size_t begin = 0; begin <= folders.size();) {
    size_t end = folders.find(':', begin);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(begin, end - begin) + "/" + program;
    if (end > begin && access(candidate.c_str(), X_OK) == 0) return candidate;
    begin = end + 1;
  }
  return "";
}

// Runs `program` with the interpreter in `dir` (brandy, an SDL program,
// on SDL's dummy display) and returns the lines of out.txt.
std::vector<std::string> RunProgram(const std::string& interpreter, const std::string& dir,
                                    const std::string& program) {
  const std::string file = dir + "/program.bas";
  {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, program.data(), program.size()), static_cast<ssize_t>(program.size()));
    close(fd);
  }
  const int quiet = open("/dev/null", O_WRONLY);
  ChildCommand command;
  command.argv = {interpreter, file};
  command.workdir = dir;
  command.env["SDL_VIDEODRIVER"] = "dummy";
  command.stderr_path = dir + "/stderr.txt";
  command.stdout_fd = quiet;
  const pid_t pid = Spawn(command);
  close(quiet);
  const std::optional<int> status = WaitExit(pid, 60);
  if (!status) Kill(pid);
  EXPECT_TRUE(status.has_value()) << interpreter
                                  << " did not end; stderr: " << ReadFile(dir + "/stderr.txt");
  std::vector<std::string> lines;
  for (std::string_view line : LINES(ReadFile(dir + "/out.txt"))) lines.emplace_back(line);
  return lines;
}

struct Case {
  std::string call;                   // the library's call, for the messages
  std::string expression[kDialects];  // "" where the dialect lacks it or differs
  std::string result[kDialects];      // the library's result as the dialect writes it
};

Case Text(const std::string& call, const std::string& result, const std::string& bwbasic,
          const std::string& yabasic, const std::string& brandy) {
  return {call, {bwbasic, yabasic, brandy}, {result, result, result}};
}

// A number, written with each dialect's STR$.
Case Number(const std::string& call, int64_t value, const std::string& bwbasic,
            const std::string& yabasic, const std::string& brandy) {
  Case c{call, {}, {}};
  const std::string expression[kDialects] = {bwbasic, yabasic, brandy};
  for (int d = 0; d < kDialects; ++d) {
    if (expression[d].empty()) continue;
    c.expression[d] = (d == kYabasic ? "str$(" : "STR$(") + expression[d] + ")";
    c.result[d] = (kDialect[d].space_before_numbers ? " " : "") + std::to_string(value);
  }
  return c;
}

std::vector<Case> Cases() {
  std::vector<Case> cases = {
      // yabasic's str$ and brandy's STR$ put no space before a number;
      // bwbasic puts one before a negative number too (" -17").
      Text("STR$(42)", STR$(42), "STR$(42)", "", ""),
      Text("STR$(0)", STR$(0), "STR$(0)", "", ""),
      // bwbasic writes most reals with 7 decimals (" 0.2500000"), but
      // these as here.
      Text("STR$(0.1)", STR$(0.1), "STR$(0.1)", "", ""),
      Text("STR$(0.001)", STR$(0.001), "STR$(0.001)", "", ""),
      Text("STR$(100.0)", STR$(100.0), "STR$(100)", "", ""),
      Text("CHR$(65)", CHR$(65), "CHR$(65)", "chr$(65)", "CHR$(65)"),
      Number("ASC(\"abc\")", ASC("abc"), "ASC(\"abc\")", "asc(\"abc\")", "ASC(\"abc\")"),
      Text("SPACE$(3)", SPACE$(3), "SPACE$(3)", "", ""),
      Text("SPACE$(0)", SPACE$(0), "SPACE$(0)", "", ""),
      Text("STRING$(3, 42)", STRING$(3, 42), "STRING$(3, 42)", "", "STRING$(3, CHR$(42))"),
      // brandy's STRING$ repeats the whole string ("ababab").
      Text("STRING$(3, \"ab\")", STRING$(3, "ab"), "STRING$(3, \"ab\")", "", ""),
      Text("STRING$(4, \"-\")", STRING$(4, "-"), "STRING$(4, \"-\")", "", "STRING$(4, \"-\")"),
      // yabasic's hex$ writes small letters, and "-1" for -1.
      Text("HEX$(255)", HEX$(255), "HEX$(255)", "upper$(hex$(255))", "STR$~(255)"),
      Text("HEX$(-1)", HEX$(-1), "HEX$(-1)", "", "STR$~(-1)"),
      Text("HEX$(INT32_MIN)", HEX$(INT32_MIN), "HEX$(-2147483648)", "", "STR$~(-2147483648)"),
      Text("OCT$(8)", OCT$(8), "OCT$(8)", "", ""),
      Text("OCT$(-1)", OCT$(-1), "OCT$(-1)", "", ""),
      Number("LEN(\"abc\")", LEN("abc"), "LEN(\"abc\")", "len(\"abc\")", "LEN(\"abc\")"),
      Number("LEN(\"\")", LEN(""), "LEN(\"\")", "len(\"\")", "LEN(\"\")"),
      Number("LEN(SPACE$(300))", LEN(SPACE$(300)), "LEN(SPACE$(300))", "", ""),
  };
  // yabasic's rinstr counts from 1 and gives 0 for nothing found, so
  // INSTRREV(s, t, p) is rinstr(s, t, p + 1) - 1. ("" differs: rinstr
  // finds it at the last byte, INSTRREV after it.)
  const struct {
    const char *s, *t;
    int64_t start;
  } searches[] = {{"a/b/c", "/", -1}, {"a/b/c", "/", 2}, {"a/b/c", "/", 0}, {"a/b/c", "x", -1},
                  {"aaaa", "aa", -1}, {"aaaa", "aa", 1}, {"abc", "c", 9},   {"abc", "abcd", -1}};
  for (const auto& search : searches) {
    const std::string quoted = std::string("\"") + search.s + "\", \"" + search.t + "\"";
    const bool all = search.start < 0;
    const int32_t found =
        all ? INSTRREV(search.s, search.t) : INSTRREV(search.s, search.t, search.start);
    cases.push_back(Number(
        "INSTRREV(" + quoted + (all ? "" : ", " + std::to_string(search.start)) + ")", found, "",
        "rinstr(" + quoted + (all ? "" : ", " + std::to_string(search.start + 1)) + ") - 1", ""));
  }
  // Every byte but 0, which ends a C string in the interpreters. bwbasic's
  // ASC is of a signed char: -1 for the byte 255.
  for (int32_t code = 1; code < 256; ++code) {
    const std::string chr = "(" + std::to_string(code) + ")";
    cases.push_back(Number("ASC(CHR$(" + std::to_string(code) + "))", ASC(CHR$(code)),
                           code < 128 ? "ASC(CHR$" + chr + ")" : "", "asc(chr$" + chr + ")",
                           "ASC(CHR$" + chr + ")"));
  }
  return cases;
}

class Interpreters : public ::testing::TestWithParam<DialectIndex> {
 protected:
  void SetUp() override {
    interpreter_ = Installed(kDialect[GetParam()].program);
    if (interpreter_.empty()) {
      GTEST_SKIP() << kDialect[GetParam()].program << " is not installed (Debian's package "
                   << kDialect[GetParam()].program << ")";
    }
    dir_ = MakeTempDir();
  }
  void TearDown() override {
    if (!dir_.empty()) RemoveTree(dir_);
  }

  std::string interpreter_, dir_;
};

TEST_P(Interpreters, GiveTheLibrarysResults) {
  const DialectIndex d = GetParam();
  std::vector<const Case*> asked;
  std::vector<std::string> expressions;
  const std::vector<Case> cases = Cases();
  for (const Case& c : cases) {
    if (c.expression[d].empty()) continue;
    asked.push_back(&c);
    expressions.push_back(c.expression[d]);
  }
  const std::vector<std::string> answers =
      RunProgram(interpreter_, dir_, kDialect[d].writer(expressions));
  ASSERT_EQ(answers.size(), asked.size()) << "stderr: " << ReadFile(dir_ + "/stderr.txt");
  for (size_t i = 0; i < asked.size(); ++i) {
    EXPECT_EQ(answers[i], "[" + asked[i]->result[d] + "]")
        << asked[i]->call << ", as " << asked[i]->expression[d];
  }
}

// LINE INPUT until the end of the file, BASIC's loop over a file's lines,
// against LINES of the same text: LF and CR LF lines, an empty line, a last
// line without a line feed. (brandy's BASIC has no LINE INPUT of a file.)
TEST_P(Interpreters, LineInputReadsTheLinesThatLinesGives) {
  const DialectIndex d = GetParam();
  if (d == kBrandy) GTEST_SKIP() << "brandy reads no lines of a file";
  const char* const texts[] = {"a\r\nb\n\nc", "one\ntwo\n", "\r\n", "x", "\n\n", "a b\r\n c"};
  for (const char* text : texts) {
    ASSERT_TRUE(SAVEFILE(text, dir_ + "/in.txt"));
    const std::string program = d == kBwbasic ? "OPEN \"in.txt\" FOR INPUT AS #2\n"
                                                "OPEN \"out.txt\" FOR OUTPUT AS #1\n"
                                                "WHILE NOT EOF(2)\n"
                                                "LINE INPUT #2, L$\n"
                                                "PRINT #1, \"[\" + L$ + \"]\"\n"
                                                "WEND\n"
                                                "CLOSE #1\nCLOSE #2\nSYSTEM\n"
                                              : "open #2, \"in.txt\", \"r\"\n"
                                                "open #1, \"out.txt\", \"w\"\n"
                                                "while(not eof(#2))\n"
                                                "line input #2 l$\n"
                                                "print #1 \"[\" + l$ + \"]\"\n"
                                                "wend\n"
                                                "close #1\nclose #2\n";
    std::vector<std::string> expected;
    for (std::string_view line : LINES(text)) expected.push_back("[" + std::string(line) + "]");
    EXPECT_EQ(RunProgram(interpreter_, dir_, program), expected) << '"' << text << '"';
  }
}

INSTANTIATE_TEST_SUITE_P(Debian, Interpreters, ::testing::Values(kBwbasic, kYabasic, kBrandy),
                         [](const ::testing::TestParamInfo<DialectIndex>& param) {
                           return std::string(kDialect[param.param].program);
                         });

}  // namespace
