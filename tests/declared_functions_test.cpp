// Every function that include/multab.h declares has its row in the table of
// docs/library.md, and every string and file function is called by
// tests/argument_kinds_test.cpp: a function added to the header alone
// fails here, named.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadSource(const std::string& path) {
  std::ifstream in(MULTAB_SOURCE_DIR "/" + path, std::ios::binary);
  EXPECT_TRUE(in) << "can't read " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool IsNameByte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
}

// The name that ends just before `text[end]`, an opening parenthesis.
std::string NameBefore(const std::string& text, size_t end) {
  size_t begin = end;
  while (begin > 0 && IsNameByte(text[begin - 1])) --begin;
  return text.substr(begin, end - begin);
}

struct Declared {
  std::set<std::string> basic;  // multab::basic's, declared for every user
  std::set<std::string> media;  // the window program's and the media helpers'
};

// The functions that the header declares for its users: each declaration
// starts a line with MULTAB_API, inline or extern "C", and its name is the
// one before the first parenthesis. multab_detail is no part of the
// interface; the media part begins at `#if defined(MULTAB_MEDIA)`.
Declared HeaderFunctions(const std::string& header) {
  Declared declared;
  bool in_detail = false, in_media = false;
  for (const std::string& line : Lines(header)) {
    if (line.rfind("namespace multab_detail", 0) == 0) in_detail = true;
    if (in_detail && line.rfind("}  // namespace multab_detail", 0) == 0) in_detail = false;
    if (line.rfind("#if defined(MULTAB_MEDIA)", 0) == 0) in_media = true;
    const bool declares = line.rfind("MULTAB_API ", 0) == 0 || line.rfind("inline ", 0) == 0 ||
                          line.rfind("extern \"C\" ", 0) == 0;
    const size_t paren = line.find('(');
    if (in_detail || !declares || paren == std::string::npos) continue;
    const std::string name = NameBefore(line, paren);
    if (name.empty() || name == "MULTAB_PRINTF_LIKE") continue;
    (in_media ? declared.media : declared.basic).insert(name);
  }
  return declared;
}

// The names in the first column of the table under "## Functions": each
// `NAME(...)` in backticks.
std::set<std::string> TableFunctions(const std::string& page) {
  std::set<std::string> names;
  bool in_section = false;
  for (const std::string& line : Lines(page)) {
    if (line.rfind("## ", 0) == 0) in_section = line == "## Functions";
    if (!in_section || line.rfind("| `", 0) != 0) continue;
    const std::string cell = line.substr(1, line.find('|', 1) - 1);
    for (size_t paren = cell.find('('); paren != std::string::npos;
         paren = cell.find('(', paren + 1)) {
      const std::string name = NameBefore(cell, paren);
      if (!name.empty()) names.insert(name);
    }
  }
  return names;
}

// Whether `code` calls `name`: `name(` where no other name ends, on a line
// that is not a comment.
bool Calls(const std::string& code, const std::string& name) {
  for (const std::string& line : Lines(code)) {
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos || line.compare(first, 2, "//") == 0) continue;
    for (size_t at = line.find(name + "("); at != std::string::npos;
         at = line.find(name + "(", at + 1)) {
      if (at == 0 || !IsNameByte(line[at - 1])) return true;
    }
  }
  return false;
}

TEST(DeclaredFunctions, TheHeaderIsReadWhole) {
  const Declared declared = HeaderFunctions(ReadSource("include/multab.h"));
  // A reader that missed declarations would make the tests below pass on
  // nothing.
  for (const char* name : {"LEFT$", "INSTR", "REPLACE$", "SPLITPATH$", "SAVEFILE"}) {
    EXPECT_EQ(declared.basic.count(name), 1U) << name;
  }
  for (const char* name : {"SDL_main", "FPS_Fn", "ImgLoader", "txtIt"}) {
    EXPECT_EQ(declared.media.count(name), 1U) << name;
  }
  EXPECT_EQ(declared.basic.count("ThrowOutOfRange"), 0U) << "multab_detail is no interface";
  EXPECT_EQ(declared.basic.count("Widened"), 0U) << "multab_detail is no interface";
  EXPECT_GE(declared.basic.size(), 18U);
}

TEST(DeclaredFunctions, EachIsInLibraryMdsTable) {
  const Declared declared = HeaderFunctions(ReadSource("include/multab.h"));
  const std::set<std::string> documented = TableFunctions(ReadSource("docs/library.md"));
  for (const std::set<std::string>* names : {&declared.basic, &declared.media}) {
    for (const std::string& name : *names) {
      EXPECT_EQ(documented.count(name), 1U)
          << name << " is declared in include/multab.h but has no row in the table under "
          << "\"Functions\" in docs/library.md";
    }
  }
  for (const std::string& name : documented) {
    EXPECT_TRUE(declared.basic.count(name) + declared.media.count(name) == 1)
        << name << " has a row in docs/library.md but include/multab.h declares no such function";
  }
}

TEST(DeclaredFunctions, EachStringAndFileFunctionIsInArgumentKindsTest) {
  const Declared declared = HeaderFunctions(ReadSource("include/multab.h"));
  const std::string test = ReadSource("tests/argument_kinds_test.cpp");
  for (const std::string& name : declared.basic) {
    EXPECT_TRUE(Calls(test, name))
        << name << " is declared in include/multab.h but tests/argument_kinds_test.cpp never "
        << "calls it";
  }
}

}  // namespace
