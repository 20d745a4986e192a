// The one oracle for "does the terminal show the cell model": a cell read back from libvterm
// against a model cell (CP437 glyph, DOS colour as palette index, explicit colours on blanks,
// blink), and a whole view with its cursor. Free of GoogleTest, so the fuzz targets use it too.
// Rows and columns are 0-based, as in the cell model.
#pragma once

#include <string>
#include <vector>

#include "terminal/cell_screen.h"
#include "tests/support/vterm_screen.h"

namespace testkit {

// The palette index a terminal shows for DOS colour 0-15 (SGR 30-37 are 0-7, 90-97 are 8-15,
// in ANSI order: red before blue).
constexpr int PaletteIndex(int dos_colour) {
  constexpr int Ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return Ansi[dos_colour & 7] + (dos_colour >= 8 ? 8 : 0);
}

// CP437 codes shown as a blank: the blank itself, 0 and 255.
bool IsBlankCode(std::uint8_t code);

// "" when `got` shows `want`, else what differs. A blank must carry the cell's background and an
// explicit palette foreground (its own colour cannot be seen); any other code must show its
// glyph in its foreground, background and blink. The terminal's default colours never pass.
std::string CompareCell(const terminal::Cell& want, const VtermScreen::CellView& got);

// The first model row on the terminal's first row, kept while the cursor's row is in view and
// moved just enough when it is not (so the cursor is always shown).
int FollowCursor(int top, int cursor_row, int view_rows);

// "" when the terminal shows model rows from `top` on, as many rows and columns as fit, and the
// model's cursor (position clamped to the view, visibility, shape, and a blank beneath it in its
// own foreground, the colour the cursor is drawn in). `finished`: the program has ended, so the
// cursor is visible and its shape is the terminal's default.
std::string CompareView(const terminal::CellScreen& model, const VtermScreen& term, int top,
                        bool finished = false);

// Feeds one update's `bytes` to `term`; "" when they scroll nothing once they start to draw (the
// first character or erase), and before that at most one band, up: the scroll the renderer sends
// first for rows that moved. A line feed meant as a move that scrolled shows up as a scroll later
// on, or of a band of its own.
std::string FeedUpdate(VtermScreen& term, const std::string& bytes);

}  // namespace testkit
