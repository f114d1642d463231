// The port of orders.bas (docs/porting.md): reads a file of orders, one a
// line, "customer;city;quantity;price", and writes a report of them.
//   orders ORDERS_FILE REPORT_FILE

#include <multab.h>

#include <cstdlib>
#include <sstream>

int main(int argc, char** argv) {
  if (argc != 3) {
    PRINT("usage: orders ORDERS_FILE REPORT_FILE");
    return 2;
  }
  std::string orders = LOADFILE$(argv[1]);  // every line ends in LF
  if (orders == "ERROR") return 1;          // "Error opening file" is printed
  std::ostringstream report;
  double total = 0;
  for (std::string_view order : LINES(orders)) {
    std::string line = TRIM$(std::string(order));
    if (line.empty()) continue;
    int32_t p1 = INSTR(line, ";", 0);  // 0-based: one less than BASIC's
    int32_t p2 = INSTR(line, ";", static_cast<uint64_t>(p1) + 1);
    int32_t p3 = INSTR(line, ";", static_cast<uint64_t>(p2) + 1);
    std::string who = REPLACE$(TRIM$(LEFT$(line, p1)), "_", " ");
    std::string city = UCASE$(TRIM$(MID$(line, p1 + 1, p2 - p1 - 1)));
    int32_t quantity = VAL(MID$(line, p2 + 1, p3 - p2 - 1));
    double price = std::strtod(MID$(line, p3 + 1, -1).c_str(), nullptr);  // VAL: integers only
    total += quantity * price;
    report << who << " (" << city << "): " << quantity << " x " << price << LF;
  }
  report << "Total: " << total << LF;
  return SAVEFILE(report.str(), argv[2]) ? 0 : 1;
}
