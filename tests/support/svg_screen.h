// What a terminal shows, as an SVG image: every cell's glyph in a monospace font on a fixed grid,
// the 16 colours of the palette the renderer draws with, and the cursor when it is visible.
// The same screen always gives the same bytes, so images made from it can be kept and compared.
#pragma once

#include <string>
#include <string_view>

#include "tests/support/vterm_screen.h"

namespace testkit {

// The size of one cell in the image, in pixels.
inline constexpr int SvgCellWidth = 9;
inline constexpr int SvgCellHeight = 18;

// The colour of palette index 0-15 as "#rrggbb" (the text-mode colours: index 1 is red, 4 blue,
// 3 brown). Any other index, the terminal's default and 24-bit colours are not drawn by the
// programs; they show as light grey (foreground) or black (background).
std::string_view SvgColour(int index);

// The whole screen of `term`. Runs of cells on one row with the same background are one
// rectangle, runs of text with the same colour one text element; a block cursor is drawn as a
// filled cell with its glyph in the cell's background colour, an underline or bar as a thin
// rectangle in the cell's foreground colour. Blink is not shown.
std::string ScreenSvg(const VtermScreen& term);

}  // namespace testkit
