// PRINT: one line on standard output.

#include <cstdio>

#include "multab.h"

void PRINT(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}
