// The port of caesar.bas (docs/porting.md): a Caesar cipher. The first line
// of a file is the shift; each other line is written out enciphered, then
// deciphered again. Letters only move; the rest stays.
//   caesar IN_FILE OUT_FILE

#include <multab.h>

#include <string>

namespace {

// `s` with every letter moved `n` places on, from Z back to A.
std::string Shift(const std::string& s, int32_t n) {
  std::string t;
  for (int32_t i = 0; i < LEN(s); ++i) {
    int32_t c = ASC(s, i);
    if (c >= 'A' && c <= 'Z') {
      c = 'A' + (c - 'A' + n) % 26;
    } else if (c >= 'a' && c <= 'z') {
      c = 'a' + (c - 'a' + n) % 26;
    }
    t += CHR$(c);
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    PRINT("usage: caesar IN_FILE OUT_FILE");
    return 2;
  }
  std::string text = LOADFILE$(argv[1]);
  if (text == "ERROR") return 1;  // "Error opening file" is printed
  std::string out;
  bool first = true;
  int32_t k = 0;
  for (std::string_view line : LINES(text)) {
    std::string s(line);
    if (first) {
      first = false;
      k = VAL(s) % 26;  // C++'s % keeps the sign, as yabasic's mod does
      if (k < 0) k += 26;
      out += "Shift " + std::to_string(k) + LF;  // yabasic's str$: no space
      continue;
    }
    std::string coded = Shift(s, k);
    out += coded + " <- " + Shift(coded, 26 - k) + LF;
  }
  return SAVEFILE(out, argv[2]) ? 0 : 1;
}
