#include "bankedit/screens/screen_rows.h"

namespace bankedit {

void PrintRows(EditorConsole& console, std::span<const ScreenRow> rows,
               std::source_location where) {
  for (const ScreenRow& row : rows) {
    console.SetColor(row.fg, row.bg, where);
    if (row.row != 0) console.Locate(row.row, row.col, where);
    console.PrintLine(row.text, where);
  }
}

}  // namespace bankedit
