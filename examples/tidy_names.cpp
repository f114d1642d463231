// Reads a file of file paths, one a line, and writes a report of their
// names in mixed case with their extensions, using only the string and file
// functions (no SDL).
//   tidy_names PATHS_FILE REPORT_FILE

#include <multab.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    PRINT("usage: tidy_names PATHS_FILE REPORT_FILE");
    return 2;
  }
  std::string paths = LOADFILE$(argv[1]);
  if (paths == "ERROR") return 1;

  std::string report;
  for (uint64_t start = 0; start < paths.size();) {
    int32_t end = INSTR(paths, LF, start);
    std::string line =
        TRIM$(MID$(paths, static_cast<int32_t>(start), end - static_cast<int32_t>(start)));
    start = static_cast<uint64_t>(end) + 1;
    if (line.empty()) continue;
    std::string name = MCASE$(REPLACE$(SPLITPATH$(line, SPLITPATH_NAME), "_", " "));
    std::string extension = UCASE$(SPLITPATH$(line, SPLITPATH_EXTENSION));
    report += name + " " + ENC$(extension.empty() ? "none" : extension, '(', ')') + LF;
  }
  PRINT(LEFT$(report, 60));
  return SAVEFILE(report, argv[2]) ? 0 : 1;
}
