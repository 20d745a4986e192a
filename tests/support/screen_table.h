// Expected screens written as tables: the rows that hold text, with their DOS colours, and the
// cursor. One table per screen serves both the in-process tests (the cell model of a
// ScriptedHost) and the end-to-end tests (a PtySession's terminal, read through the screen
// oracle). The tables of bankedit's screens are in bankedit_screens.h.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "terminal/cell_screen.h"

namespace testkit {

class PtySession;

// The DOS colour numbers the tables are written in.
namespace dos {
inline constexpr int Black = 0;
inline constexpr int Blue = 1;
inline constexpr int LightGrey = 7;
inline constexpr int LightBlue = 9;
inline constexpr int LightCyan = 11;
inline constexpr int LightRed = 12;
inline constexpr int LightMagenta = 13;
inline constexpr int Yellow = 14;
inline constexpr int BrightWhite = 15;
}  // namespace dos

// A row that holds text: 1-based row, its text in CP437 from column `col` (the rest of the row
// blank), and the colours every cell of the text carries, leading blanks included. A row whose
// colour changes part-way is listed once for each part, each from its own column.
struct ScreenRow {
  int row;
  int fg;
  std::string text;
  int bg = dos::Black;
  int col = 1;
};

// A whole 80x25 screen: the listed rows, every other cell a blank on `background`, and the
// cursor (1-based): where it waits for a typed line when `waits_for_line`, else where it stands.
struct ExpectedScreen {
  std::vector<ScreenRow> rows;
  int cursor_row = 1;
  int cursor_col = 1;
  bool waits_for_line = false;
  int background = dos::Black;

  const ScreenRow* Find(int row) const;  // its first listed part; nullptr for a blank row
  std::string Text(int row) const;       // all its parts, from column 1; "" for a blank row
};

// The screen with `typed` echoed at its prompt in the prompt's colour, the cursor after it.
ExpectedScreen Typing(const ExpectedScreen& screen, std::string_view typed);
// The same after Enter: the cursor at the start of the next row, no longer waiting.
ExpectedScreen Answered(const ExpectedScreen& screen, std::string_view answer);
// `more` printed on below `screen`: its rows added (or replacing), its cursor.
ExpectedScreen Below(const ExpectedScreen& screen, const ExpectedScreen& more);
// What a screen printed from a cleared screen downwards writes to a redirected standard output:
// every row above the cursor's as a line ending in CR LF, then the prompt when one waits.
std::string PlainText(const ExpectedScreen& screen);

// The cell model holds exactly this screen (every cell's code, the colours of the text, the
// background of every cell, no blink) and its cursor.
testing::AssertionResult ModelShows(const terminal::CellScreen& model, const ExpectedScreen& want);
testing::AssertionResult ModelRowShows(const terminal::CellScreen& model, const ScreenRow& want);

// The terminal shows the screen from model row `top` on (1-based), as many rows and columns as
// fit, each cell judged by the screen oracle (glyph, palette colours, never the terminal's
// default colours), rows and columns beyond the model blank, and the cursor in the view.
testing::AssertionResult TerminalShows(const PtySession& s, const ExpectedScreen& want,
                                       int top = 1);
testing::AssertionResult TerminalRowShows(const PtySession& s, const ScreenRow& want);

}  // namespace testkit
