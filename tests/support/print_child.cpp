// PRINTs a few lines for whole_file_windows_test, which reads its standard
// output through a pipe. The program leaves standard output in the C
// runtime's text mode, as most programs do, and writes a line of its own
// through it after PRINT, so that the test sees both modes' bytes.

#include <cstdio>
#include <string>

#include "multab.h"

int main() {
  using namespace std::string_literals;
  PRINT("one\ntwo\r\n");
  PRINT("\0\xff"s);
  std::fputs("own\n", stdout);
  PRINT("");
  return 0;
}
