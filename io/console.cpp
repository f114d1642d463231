// PRINT: one line on standard output.

#include <cstdio>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "multab.h"

void PRINT(std::string_view text) {
#if defined(_WIN32)
  // The C runtime's text mode would write CR LF for each LF: the line goes
  // out in binary mode, after what the program wrote before it, and the
  // program's own mode comes back once it is out.
  std::fflush(stdout);
  const int mode = _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
#if defined(_WIN32)
  if (mode != -1) _setmode(_fileno(stdout), mode);
#endif
}
