#include "reference.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace multab_reference {

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string Replace(std::string text, const std::string& search, const std::string& replacement) {
  if (search.empty()) return text;
  for (size_t p = text.find(search); p != std::string::npos;
       p = text.find(search, p + replacement.size())) {
    text.replace(p, search.size(), replacement);
  }
  return text;
}

int64_t Instr(const std::string& s, const std::string& t, uint64_t start) {
  if (s.empty() || t.empty() || start > s.size()) return 0;
  size_t p = s.find(t, start);
  return p == std::string::npos ? -1 : static_cast<int64_t>(p);
}

int64_t InstrRev(const std::string& s, const std::string& t, int64_t start) {
  if (start < 0) return -1;
  size_t p = s.rfind(t, static_cast<size_t>(start));
  return p == std::string::npos ? -1 : static_cast<int64_t>(p);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  auto end_line = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    line.clear();
  };
  for (char c : text) {
    if (c == '\n') {
      end_line();
    } else {
      line += c;
    }
  }
  if (!text.empty() && text.back() != '\n') end_line();
  return lines;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Mixed(std::string s) {
  bool in_word = false;
  for (char& ch : s) {
    int c = std::tolower(static_cast<unsigned char>(ch));
    if (std::isspace(c) || std::ispunct(c)) in_word = false;
    if (!in_word && std::isalpha(c)) {
      c = std::toupper(c);
      in_word = true;
    }
    ch = static_cast<char>(c);
  }
  return s;
}

std::string LeftTrim(const std::string& s) {
  size_t begin = 0;
  while (begin < s.size() && IsSpace(s[begin])) ++begin;
  return s.substr(begin);
}

std::string RightTrim(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && IsSpace(s[end - 1])) --end;
  return s.substr(0, end);
}

std::string Trim(const std::string& s) { return RightTrim(LeftTrim(s)); }

std::string SplitPath(const std::string& path, int32_t mode) {
  const size_t slash = path.rfind('/'), dot = path.rfind('.');
  const bool has_slash = slash != std::string::npos, has_dot = dot != std::string::npos;
  const std::string directory = has_slash ? path.substr(0, slash) : "";
  std::string name = path;
  if (has_slash)
    name = path.substr(slash + 1, has_dot && dot > slash ? dot - slash - 1 : std::string::npos);
  switch (mode) {
    case 4: return directory;
    case 8: return name;
    case 12: return directory + "/" + name;
    case 16: return has_dot ? path.substr(dot + 1) : "";
    default: return "";
  }
}

int32_t Val(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t magnitude = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) != 0; ++i) {
    magnitude = std::min(magnitude * 10 + (s[i] - '0'), int64_t{1} << 32);
  }
  return static_cast<int32_t>(std::clamp<int64_t>(negative ? -magnitude : magnitude,
                                                  std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace multab_reference
