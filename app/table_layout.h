// Where the window program draws the table and the icons. The window tests'
// readers look for them at the same places: tests/support/table_reader.cpp
// includes this header, and tests/table_layout_test.cpp checks the page
// test's tests/web/table_reader.js against it.

#ifndef MULTAB_APP_TABLE_LAYOUT_H
#define MULTAB_APP_TABLE_LAYOUT_H

constexpr int kWindowWidth = 400;
constexpr int kWindowHeight = 300;

// The text of cell (col, row), both from 1 to kTableSize, starts at
// x = kCellX0 + kCellDx * col, y = kCellY0 + kCellDy * row.
constexpr int kCellX0 = 30;
constexpr int kCellDx = 30;
constexpr int kCellY0 = 30;
constexpr int kCellDy = 15;

// Icon n of a row, from 0 on, starts at x = kIconX0 + kIconDx * n; the upper
// row at y = kUpperIconY, the lower at kLowerIconY.
constexpr int kIconX0 = 10;
constexpr int kIconDx = 40;
constexpr int kUpperIconY = 200;
constexpr int kLowerIconY = 240;

#endif  // MULTAB_APP_TABLE_LAYOUT_H
