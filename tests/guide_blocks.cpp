// Turns the C++ blocks of a page of the documentation into a GoogleTest
// source, so that the page's code is compiled and run as it stands:
//   guide_blocks PAGE NAME OUTPUT
// PAGE is read, OUTPUT written; NAME is how messages name the page. The
// blocks' kinds, by what follows ```cpp (CONTRIBUTING.md says the same):
//   (nothing)  statements, run once. `A == B` is checked; so is a line's last
//              statement when the line's comment states its result: // «text»
//              or // 3 (the value, or the variable it declares), or
//              // throws "message". A loop is refused: it goes in a loop block.
//   loop       a loop over the std::string `s`, or a function of one
//              std::string_view, run on each of the texts of LoopTexts()
//              (tests/support/guide_block.h): every run must end within a
//              bound of turns and throw nothing.
//   program    a whole program (examples/ has it too, which the install test
//              checks): its main is run with a file of each of those texts as
//              its first argument and a file to write as its second, and must
//              end, as a loop must, and return 0.
// Every line is compiled under a #line of its place on the page, so that a
// compiler error or a failed check names the page's line.

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Block {
  std::string kind;
  int first_line = 0;  // the page's line of the block's first line
  std::vector<std::string> lines;
};

std::string Trimmed(const std::string& s) {
  const size_t begin = s.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

// Where each byte of `code` stands: outside every string and character
// literal, at what depth of (), [] and {} it is; -1 inside a literal.
std::vector<int> Depths(const std::string& code, int depth = 0) {
  std::vector<int> depths(code.size(), -1);
  char quote = 0;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quote != 0) {
      if (c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (c == ')' || c == ']' || c == '}') --depth;
    depths[i] = depth;
    if (c == '(' || c == '[' || c == '{') ++depth;
  }
  return depths;
}

// The code of a line and its comment (after "//" outside any literal).
void SplitComment(const std::string& line, std::string& code, std::string& comment) {
  const std::vector<int> depths = Depths(line);
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    if (depths[i] >= 0 && line.compare(i, 2, "//") == 0) {
      code = line.substr(0, i);
      comment = Trimmed(line.substr(i + 2));
      return;
    }
  }
  code = line;
  comment.clear();
}

// The statements of a line of code, split at each ';' outside parentheses
// and literals; a last one without ';' counts too.
std::vector<std::string> Statements(const std::string& code) {
  std::vector<std::string> statements;
  const std::vector<int> depths = Depths(code);
  size_t begin = 0;
  for (size_t i = 0; i <= code.size(); ++i) {
    if (i == code.size() || (code[i] == ';' && depths[i] == 0)) {
      const std::string statement = Trimmed(code.substr(begin, i - begin));
      if (!statement.empty()) statements.push_back(statement);
      begin = i + 1;
    }
  }
  return statements;
}

// The place of the first `op` ("==" or "=") outside parentheses and
// literals that is that operator and no longer one, or npos.
size_t TopLevel(const std::string& statement, const std::string& op) {
  const std::vector<int> depths = Depths(statement);
  for (size_t i = 0; i + op.size() <= statement.size(); ++i) {
    if (depths[i] != 0 || statement.compare(i, op.size(), op) != 0) continue;
    const char before = i == 0 ? ' ' : statement[i - 1];
    const char after = i + op.size() < statement.size() ? statement[i + op.size()] : ' ';
    if (std::string("=!<>+-*/%&|^").find(before) != std::string::npos || after == '=') continue;
    return i;
  }
  return std::string::npos;
}

bool IsNumber(const std::string& s) {
  size_t i = s.size() > 1 && s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(s[i])) == 0) return false;
  }
  return true;
}

// The expected value that a comment states, as C++, or "" for none.
std::string StatedValue(const std::string& comment) {
  const std::string open = "\xc2\xab", close = "\xc2\xbb";  // « and »
  if (comment.size() >= open.size() + close.size() && comment.rfind(open, 0) == 0 &&
      comment.compare(comment.size() - close.size(), close.size(), close) == 0) {
    std::string text = comment.substr(open.size(), comment.size() - open.size() - close.size());
    if (text.find(open) != std::string::npos || text.find(close) != std::string::npos) return "";
    std::string literal;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '"') literal += '\\';
      literal += text[i];
    }
    return "std::string(\"" + literal + "\")";
  }
  return IsNumber(comment) ? comment : "";
}

// The check of one statement on a line of a statements block; `comment`
// applies to the line's last statement only.
std::string Checked(const std::string& statement, const std::string& comment) {
  const std::string throws = "throws \"";
  if (comment.rfind(throws, 0) == 0 && comment.size() > throws.size() && comment.back() == '"') {
    const std::string message = comment.substr(throws.size(), comment.size() - throws.size() - 1);
    return "multab_guide::ExpectThrows([&] { " + statement + "; }, R\"m(" + message + ")m\");";
  }
  const size_t equal = TopLevel(statement, "==");
  if (equal != std::string::npos) {
    return "EXPECT_EQ((" + Trimmed(statement.substr(0, equal)) + "), (" +
           Trimmed(statement.substr(equal + 2)) + "));";
  }
  const std::string value = StatedValue(comment);
  if (value.empty()) return statement + ";";
  const size_t assign = TopLevel(statement, "=");
  if (assign == std::string::npos) return "EXPECT_EQ((" + statement + "), " + value + ");";
  // A declaration: its variable is the name before the '='.
  const std::string head = Trimmed(statement.substr(0, assign));
  size_t name = head.size();
  while (name > 0 &&
         (std::isalnum(static_cast<unsigned char>(head[name - 1])) != 0 || head[name - 1] == '_')) {
    --name;
  }
  return statement + "; EXPECT_EQ(" + head.substr(name) + ", " + value + ");";
}

// Whether `code` has a for or a while outside its literals.
bool HasLoop(const std::string& code) {
  const std::vector<int> depths = Depths(code);
  for (const char* keyword : {"for", "while"}) {
    const std::string k = keyword;
    for (size_t at = code.find(k); at != std::string::npos; at = code.find(k, at + 1)) {
      const bool starts = at == 0 || (std::isalnum(static_cast<unsigned char>(code[at - 1])) == 0 &&
                                      code[at - 1] != '_');
      const size_t next = code.find_first_not_of(' ', at + k.size());
      if (starts && depths[at] >= 0 && next != std::string::npos && code[next] == '(') {
        return true;
      }
    }
  }
  return false;
}

// The function that a loop block defines, or "" for a block of statements
// over `s`: its first line is a definition's head, NAME(std::string_view ...) {.
std::string DefinedFunction(const Block& block) {
  const std::string& head = block.lines.front();
  const size_t paren = head.find('(');
  if (paren == std::string::npos || head.find("(std::string_view ") != paren ||
      Trimmed(head).back() != '{' || head[0] == ' ') {
    return "";
  }
  size_t name = paren;
  while (name > 0 &&
         (std::isalnum(static_cast<unsigned char>(head[name - 1])) != 0 || head[name - 1] == '_')) {
    --name;
  }
  return head.substr(name, paren - name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: guide_blocks PAGE NAME OUTPUT\n";
    return 2;
  }
  const std::string page_name = argv[2];
  std::ifstream page(argv[1]);
  if (!page) {
    std::cerr << "guide_blocks: can't read " << argv[1] << "\n";
    return 1;
  }
  std::vector<Block> blocks;
  bool inside = false, cpp = false;
  int number = 0;
  for (std::string line; std::getline(page, line);) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      if (inside) {
        inside = false;
        continue;
      }
      inside = true;
      const std::string info = Trimmed(line.substr(3));
      cpp = info == "cpp" || info.rfind("cpp ", 0) == 0;
      if (!cpp) continue;
      Block block;
      block.kind = Trimmed(info.substr(3));
      block.first_line = number + 1;
      if (block.kind != "" && block.kind != "loop" && block.kind != "program") {
        std::cerr << page_name << ":" << number << ": error: unknown kind \"" << block.kind
                  << "\" of a C++ block (none, loop or program)\n";
        return 1;
      }
      blocks.push_back(block);
      continue;
    }
    if (inside && cpp) blocks.back().lines.push_back(line);
  }

  std::ostringstream functions, tests;
  int statement_blocks = 0, loop_blocks = 0;
  for (const Block& block : blocks) {
    if (block.lines.empty()) continue;
    const std::string where = std::to_string(block.first_line);
    if (block.kind.empty()) {
      ++statement_blocks;
      tests << "TEST(PortingGuide, StatementsAtLine" << where << ") {\n";
      int depth = 0;
      for (size_t i = 0; i < block.lines.size(); ++i) {
        std::string code, comment;
        SplitComment(block.lines[i], code, comment);
        if (HasLoop(code)) {
          std::cerr << page_name << ":" << block.first_line + static_cast<int>(i)
                    << ": error: a loop in a block of statements: mark the block ```cpp loop\n";
          return 1;
        }
        tests << "#line " << block.first_line + static_cast<int>(i) << " \"" << page_name << "\"\n";
        const std::vector<int> depths = Depths(code, depth);
        int after = depth;
        for (size_t k = 0; k < code.size(); ++k) {
          if (depths[k] >= 0 && code[k] == '{') ++after;
          if (depths[k] >= 0 && code[k] == '}') --after;
        }
        // A line inside braces, or one that opens or closes them, is a part
        // of a longer statement, and stays as it is.
        if (depth != 0 || after != 0) {
          tests << block.lines[i] << "\n";
        } else {
          const std::vector<std::string> statements = Statements(code);
          for (size_t k = 0; k < statements.size(); ++k) {
            tests << Checked(statements[k], k + 1 == statements.size() ? comment : "") << ' ';
          }
          tests << "\n";
        }
        depth = after;
      }
      tests << "}\n\n";
      continue;
    }
    if (block.kind == "loop") ++loop_blocks;
    const std::string function =
        block.kind == "program" ? "ProgramAtLine" + where : DefinedFunction(block);
    std::ostringstream body;
    for (size_t i = 0; i < block.lines.size(); ++i) {
      body << "#line " << block.first_line + static_cast<int>(i) << " \"" << page_name << "\"\n"
           << block.lines[i] << "\n";
    }
    // Each turn of every loop in the block counts against the run's bound.
    const std::string bounded =
        "#define for(...) for (__VA_ARGS__) if (!multab_guide::Turn()) {} else\n"
        "#define while(...) while (__VA_ARGS__) if (!multab_guide::Turn()) {} else\n" +
        body.str() + "#undef for\n#undef while\n";
    std::string run;
    if (block.kind == "program") {
      // Its main, renamed, reads the text as the file of its first argument.
      functions << "#define main " << function << "\n" << bounded << "#undef main\n\n";
      run = "  EXPECT_EQ(multab_guide::RunProgram(" + function + ", text), 0);\n";
    } else if (function.empty()) {
      run = "  std::string s = text;\n" + bounded;
    } else {
      functions << bounded << "\n";
      run = "  " + function + "(text);\n";
    }
    tests << "TEST(PortingGuide, " << (block.kind == "program" ? "Program" : "Loop") << "AtLine"
          << where << ") {\n"
          << "  for (const std::string& text : multab_guide::LoopTexts()) {\n"
          << "    multab_guide::StartRun();\n"
          << "    try {\n"
          << run << "    } catch (const multab_guide::Endless&) {\n"
          << "      ADD_FAILURE() << \"" << page_name << ":" << where
          << ": the loop did not end on \" << multab_guide::Shown(text);\n"
          << "    } catch (const std::exception& e) {\n"
          << "      ADD_FAILURE() << \"" << page_name << ":" << where
          << ": the loop threw on \" << multab_guide::Shown(text) << \": \" << e.what();\n"
          << "    }\n  }\n}\n\n";
  }
  if (statement_blocks == 0 || loop_blocks == 0) {
    std::cerr << page_name << ": error: no block of statements or no loop block found\n";
    return 1;
  }

  std::ofstream out(argv[3]);
  out << "// Generated by tests/guide_blocks.cpp from " << page_name << ": edit the page.\n\n"
      << "#include \"support/guide_block.h\"\n\n"
      << "namespace {\n\n"
      << "using namespace std::string_literals;\n\n"
      << functions.str() << tests.str() << "}  // namespace\n";
  out.close();
  if (!out) {
    std::cerr << "guide_blocks: can't write " << argv[3] << "\n";
    return 1;
  }
  return 0;
}
