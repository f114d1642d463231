// Formats a table cell into the media helpers' text buffer, with the string
// functions beside it: multab::media keeps the media declarations in.

#include <multab.h>

#include <cstdio>
#include <cstring>

int main() {
  txtIt("%2d", 7);
  std::printf("[%s]\n", string);
  return std::strcmp(string, " 7") == 0 && TRIM$(string) == "7" ? 0 : 1;
}
