// Tidies a file name into a title with the string functions, in the style of
// a program that says `using namespace std;`: with multab::basic the
// header's media globals (among them one named `string`) stay out of the way.

#include <multab.h>

#include <iostream>

using namespace std;

static_assert(MULTAB_VERSION >= 100, "multab 0.1 or later");

int main() {
  string path = TRIM$("  /home/ann/quarterly_report.final.txt \n");
  string title = MCASE$(REPLACE$(SPLITPATH$(path, SPLITPATH_NAME), "_", " "));
  cout << title << '\n';
  return title == "Quarterly Report.Final" ? 0 : 1;
}
