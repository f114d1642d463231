// The colours the window program draws in, as 0xRRGGBB. The window tests'
// readers look for the same ones: tests/support/table_reader.h includes this
// header, and tests/table_layout_test.cpp checks the page test's copy in
// tests/web/table_reader.js, and the background that web/index.html shows
// before the program draws, against it.

#ifndef MULTAB_APP_TABLE_COLORS_H
#define MULTAB_APP_TABLE_COLORS_H

#include <cstdint>

constexpr uint32_t kBackground = 0x221122;  // wherever nothing is drawn
constexpr uint32_t kTextRgb = 0xfafafa;     // the ordinary cells and the status line
constexpr uint32_t kHeaderRgb = 0x19fa19;   // the headers of the cursor's row and column
constexpr uint32_t kCursorRgb = 0xfa1919;   // the cursor's cell

#endif  // MULTAB_APP_TABLE_COLORS_H
