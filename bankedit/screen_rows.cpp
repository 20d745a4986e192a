#include "bankedit/screen_rows.h"

namespace bankedit {

void PrintRows(EditorConsole& console, std::span<const ScreenRow> rows) {
  for (const ScreenRow& row : rows) {
    console.SetColor(row.fg, row.bg);
    console.PrintLine(row.text);
  }
}

}  // namespace bankedit
