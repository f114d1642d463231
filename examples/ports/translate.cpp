// The port of translate.bas (docs/porting.md): translates a DOS batch file
// of settings into a Unix shell's. REM and :: comments become "#", SET
// becomes export with its paths turned round (C:\X becomes /mnt/c/X, ";"
// becomes ":", %NAME% becomes $NAME), ECHO becomes echo, @ECHO OFF goes,
// and any other line is kept as it is.
//   translate BATCH_FILE SHELL_FILE

#include <multab.h>

#include <string>

namespace {

// One of a SET's paths: the drive letter, the backslashes, %NAME%.
std::string UnixPath(std::string part) {
  if (LEN(part) > 1 && MID$(part, 1, 1) == ":") {
    part = "/mnt/" + LCASE$(LEFT$(part, 1)) + MID$(part, 2, -1);
  }
  part = REPLACE$(part, "\\", "/");
  // Each pair of "%" around a name; "%%" and a "%" alone stay.
  for (int32_t q = part.empty() ? -1 : INSTR(part, "%", 0); q >= 0; q = INSTR(part, "%", 0)) {
    int32_t e = INSTR(part, "%", static_cast<uint64_t>(q) + 1);
    if (e <= q + 1) break;
    part = LEFT$(part, q) + "$" + MID$(part, q + 1, e - q - 1) + MID$(part, e + 1, -1);
  }
  return part;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    PRINT("usage: translate BATCH_FILE SHELL_FILE");
    return 2;
  }
  std::string batch = LOADFILE$(argv[1]);
  if (batch == "ERROR") return 1;  // "Error opening file" is printed
  std::string out;
  for (std::string_view line : LINES(batch)) {
    std::string l(line);
    std::string u = UCASE$(TRIM$(l));
    if (u == "@ECHO OFF") continue;  // a shell does not echo
    if (LEFT$(u, 2) == "::") {
      out += "#" + MID$(LTRIM$(l), 2, -1) + LF;
    } else if (LEFT$(u, 4) == "REM " || u == "REM") {
      out += "#" + MID$(LTRIM$(l), 3, -1) + LF;
    } else if (LEFT$(u, 5) == "ECHO ") {
      out += "echo " + MID$(LTRIM$(l), 5, -1) + LF;
    } else if (LEFT$(u, 4) == "SET " && INSTR(u, "=", 0) > 4) {
      std::string v = MID$(LTRIM$(l), 4, -1);
      int32_t p = INSTR(v, "=", 0);
      std::string exported = "export " + TRIM$(LEFT$(v, p)) + "=";
      v = TRIM$(MID$(v, p + 1, -1));
      for (bool last = false; !last;) {
        p = v.empty() ? -1 : INSTR(v, ";", 0);  // INSTR of "" is 0
        last = p < 0;
        exported += UnixPath(last ? v : LEFT$(v, p)) + (last ? "" : ":");
        v = last ? "" : MID$(v, p + 1, -1);
      }
      out += exported + LF;
    } else {
      out += l + LF;
    }
  }
  return SAVEFILE(out, argv[2]) ? 0 : 1;
}
