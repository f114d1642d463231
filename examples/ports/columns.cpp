// The port of columns.bas (docs/porting.md): aligns the comma-separated
// columns of a file, each field trimmed and padded to its column's widest,
// a number to the right, the columns two spaces apart. Blank lines go.
//   columns IN_FILE OUT_FILE

#include <multab.h>

#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    PRINT("usage: columns IN_FILE OUT_FILE");
    return 2;
  }
  std::string text = LOADFILE$(argv[1]);
  if (text == "ERROR") return 1;  // "Error opening file" is printed
  std::vector<std::vector<std::string>> rows;
  std::vector<int32_t> width;
  for (std::string_view line : LINES(text)) {
    if (TRIM$(std::string(line)).empty()) continue;
    std::vector<std::string>& cells = rows.emplace_back();
    std::string rest(line);
    for (bool last = false; !last;) {
      int32_t p = rest.empty() ? -1 : INSTR(rest, ",", 0);  // INSTR of "" is 0
      last = p < 0;
      cells.push_back(TRIM$(last ? rest : LEFT$(rest, p)));
      rest = last ? "" : MID$(rest, p + 1, -1);
      if (width.size() < cells.size()) width.push_back(0);
      width[cells.size() - 1] = std::max(width[cells.size() - 1], LEN(cells.back()));
    }
  }
  std::string out;
  for (const std::vector<std::string>& cells : rows) {
    std::string row;
    for (size_t c = 0; c < cells.size(); ++c) {
      const std::string& f = cells[c];
      // An empty needle is "found" at 0, so "" needs its own test.
      bool number = !f.empty() && INSTR("-0123456789", LEFT$(f, 1), 0) >= 0;
      std::string pad = SPACE$(width[c] - LEN(f));
      if (c > 0) row += "  ";
      row += number ? pad + f : f + pad;
    }
    out += RTRIM$(row) + LF;
  }
  return SAVEFILE(out, argv[2]) ? 0 : 1;
}
