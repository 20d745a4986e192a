// Screens are tables of rows: a colour and a text each, printed by one helper.
#pragma once

#include <source_location>
#include <span>
#include <string_view>

#include "bankedit/console/editor_console.h"

namespace bankedit {

struct ScreenRow {
  int fg;
  int bg;
  std::string_view text;
  // When set, the row is printed from this row and column (Locate) instead of at the cursor.
  int row = 0;
  int col = 0;
};

// For each row: SetColor to its colour, Locate when it has a position, then PrintLine its text.
// A failure is located at the screen that prints the rows.
void PrintRows(EditorConsole& console, std::span<const ScreenRow> rows,
               std::source_location where = std::source_location::current());

}  // namespace bankedit
