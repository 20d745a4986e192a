// Where a program leaves the terminal's cursor when it ends, for the shell's prompt that follows:
// first where the program's own cursor stood as it gave the terminal back (read from the screen
// as it was right after the program's last cursor-shape reset, the end of every restore), then,
// when that was not column 1, a line break. Usable for any program run in a PtySession that
// was not resized.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/pty_session.h"
#include "tests/support/vterm_screen.h"

namespace testkit {

// The last bytes of every restore of the terminal: the cursor's default shape.
inline constexpr std::string_view CursorShapeReset = "\x1b[0 q";

namespace detail {

// The terminal as it was right after the program's last cursor-shape reset.
inline std::optional<CursorState> ReplayToLastReset(const PtySession& s, VtermScreen& screen) {
  const std::string& raw = s.Raw();
  const std::size_t reset = raw.rfind(CursorShapeReset);
  if (reset == std::string::npos) return std::nullopt;
  screen.Feed(std::string_view(raw).substr(0, reset + CursorShapeReset.size()));
  return CursorState{screen.cursor_row() + 1, screen.cursor_col() + 1};
}

inline bool SameCell(const VtermScreen::CellView& a, const VtermScreen::CellView& b) {
  return a.ch == b.ch && a.fg == b.fg && a.bg == b.bg && a.fg_default == b.fg_default &&
         a.bg_default == b.bg_default && a.blink == b.blink && a.bold == b.bold &&
         a.reverse == b.reverse;
}

}  // namespace detail

// Where the program's cursor stood (1-based, row and column only) when it last gave the terminal
// back; nullopt when it never did.
inline std::optional<CursorState> CursorAsGivenBack(const PtySession& s) {
  VtermScreen screen(s.rows(), s.cols());
  return detail::ReplayToLastReset(s, screen);
}

// After the program has ended, the terminal's cursor stands in column 1, where the shell's prompt
// starts on a line of its own: on the row where the program left its cursor when that was in
// column 1 (no blank line added), else on the row below it (the terminal scrolled by one when
// that was its last row). Nothing the program drew is changed on the way: every cell is as it
// was (a row higher after such a scroll).
inline testing::AssertionResult PromptStartsOnALineOfItsOwn(const PtySession& s) {
  VtermScreen given_back(s.rows(), s.cols());
  const std::optional<CursorState> program = detail::ReplayToLastReset(s, given_back);
  if (!program) {
    return testing::AssertionFailure() << "the terminal was never given back\n" << s.ScreenDump();
  }
  const bool breaks_line = program->col != 1;
  const bool scrolls = breaks_line && program->row == s.rows();
  const int want_row = breaks_line ? std::min(program->row + 1, s.rows()) : program->row;
  const CursorState cursor = s.Cursor();
  if (cursor.row != want_row || cursor.col != 1) {
    return testing::AssertionFailure()
           << "the program left its cursor at row " << program->row << ", column " << program->col
           << "; the shell's prompt would start at row " << cursor.row << ", column " << cursor.col
           << " instead of row " << want_row << ", column 1\n"
           << s.ScreenDump();
  }
  const int shift = scrolls ? 1 : 0;
  for (int row = 0; row + shift < s.rows(); ++row) {
    for (int col = 0; col < s.cols(); ++col) {
      if (!detail::SameCell(given_back.Cell(row + shift, col), s.terminal().Cell(row, col))) {
        return testing::AssertionFailure()
               << "the cell at row " << row + 1 << ", column " << col + 1
               << " changed after the program gave the terminal back (was row " << row + shift + 1
               << ": \"" << given_back.RowText(row + shift) << "\")\n"
               << s.ScreenDump();
      }
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace testkit
