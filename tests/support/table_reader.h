// Reads what the window program shows from a grabbed frame: which table
// cells are highlighted, how many icons each row holds, and the status line.

#ifndef MULTAB_TESTS_SUPPORT_TABLE_READER_H
#define MULTAB_TESTS_SUPPORT_TABLE_READER_H

#include <string>
#include <utility>
#include <vector>

#include "../../app/table_colors.h"
#include "x11.h"

using Cell = std::pair<int, int>;  // (column, row), 1 to 9

struct TableView {
  bool drawn = false;       // the background fills the frame's corners
  std::vector<Cell> red;    // cells drawn in the cursor colour
  std::vector<Cell> green;  // cells drawn in the header colour
  int inked_cells = 0;      // cells with any text at all (81 expected)
  int mixed_cells = 0;      // cells in more than one colour
  int stray = 0;            // pixels of the table area outside any rule
  int upper_icons = -1;     // icons in the upper row; -1: not a clean row
  int lower_icons = -1;
  std::string status;  // the status text, or "?" if it is none of the 16
};

// Renders the 16 possible status lines with the program's font, so that the
// reader can compare them with the screen pixel for pixel. Needs TTF_Init.
void LoadStatusTemplates(const std::string& font_path);

// Counts the pixels that are not the colour key in the program's icon.
int IconInk(const std::string& icon_path);

TableView ReadTable(const Frame& frame, int icon_ink);

// The window that a frame with the cursor at (`col`, `row`) and the status
// line `status` shows, drawn here the plain way, as from nothing: the
// background, the icons of anim/icon.gif with black transparent, and each
// text of font/cour.ttf rendered solid by SDL_ttf and blitted. Needs
// TTF_Init; an empty frame if a file can't be read.
Frame DrawnTable(const std::string& font_path, const std::string& icon_path, int col, int row,
                 const std::string& status);

std::string Describe(const TableView& view);

#endif  // MULTAB_TESTS_SUPPORT_TABLE_READER_H
