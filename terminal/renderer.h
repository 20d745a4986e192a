// Mirrors the cell model onto a real terminal with as few bytes as possible. Pure: it keeps
// its own picture of what the terminal shows and returns the bytes that bring it up to date.
// The model tells it which rows changed since the last update and which band of rows it
// scrolled: only those rows are compared, and that band goes out as a scroll. Rows that go blank
// to the end of the screen go out as one erase; when most of the screen changed (a screen
// cleared and drawn again), erasing the whole screen first is tried as well, and the shorter
// sent. On a terminal without background colour erase, blanks go out as blanks in their
// colours: nothing is erased or scrolled there.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/cell_screen.h"

namespace terminal {

class Renderer {
 public:
  struct Position {
    int row = 0;
    int col = 0;
  };

  // The terminal's size in rows and columns; a smaller terminal shows the part of the model
  // that fits, following the cursor's row. Changing the size forces a full redraw.
  void SetTerminalSize(int rows, int cols);
  // Whether the terminal fills erased cells, and the rows a scroll brings in, with the current
  // background (terminfo's `bce`; assumed until told). Without it every blank is sent as a
  // blank in its colours; only the part of a larger terminal outside the view is erased, at a
  // full redraw. Changing it forces a full redraw.
  void SetBackgroundColorErase(bool bce);
  // The next Update redraws everything (start, resize, SIGWINCH).
  void Invalidate();

  // Bytes that make the terminal show `model`: the cells that differ, the cursor, pending bells
  // (consumed from the model). Empty when nothing changed. Takes the model's changes.
  std::string Update(CellScreen& model);

  // Bytes for the end of the run: brings the terminal up to date, then resets attributes, shows
  // the cursor with its default shape, leaving it where the model's cursor stands.
  std::string Finish(CellScreen& model);

  // Where the terminal shows the model's cursor as of the last Update or Finish: 0-based, in
  // the terminal's own rows and columns (a small terminal's view may be scrolled).
  Position cursor_on_terminal() const { return cursor_on_terminal_; }

 private:
  // What is known of the terminal's cursor position and graphic rendition; nullopt: unknown.
  struct Pen {
    std::optional<int> row, col;
    std::optional<std::uint8_t> fg, bg;
    std::optional<bool> blink;
  };
  using Row = std::array<Cell, Cols>;
  using View = std::array<Row, Rows>;  // model rows top_.., as the terminal's rows
  using RowSet = std::bitset<Rows>;    // terminal rows
  class Painter;                       // the byte-level drawing primitives, in renderer.cpp

  // Terminal rows [first, last] whose rows `by` below moved up by `by`.
  struct Band {
    int first = 0, last = 0, by = 0;
  };
  // One way to bring the terminal up to date.
  struct Plan {
    std::optional<Band> scroll;  // first
    bool erase_screen = false;   // then the whole screen erased
    bool erase_tail = false;     // the view's trailing blanks erased to the end of the screen
    RowSet rows;                 // the rows that may differ from the model after the scroll
  };

  Position CursorOnTerminal(const Cursor& cursor) const;
  int ViewRows() const;
  int ViewCols() const;
  void FollowCursor(const CellScreen& model);
  void FullRedrawStart(std::string& out);
  // Row r's cells that differ, up to column `limit`.
  void PaintRow(int r, const Row& model_row, std::string& out, int limit = Cols);
  // The rows in `plan` (after its scroll or erase) and then the cursor's position.
  void RunPlan(const Plan& plan, const View& want, const Cursor& cursor, std::string& out);
  // Tries each plan and keeps what the one with the fewest bytes leaves.
  void Choose(const std::vector<Plan>& plans, const View& want, const Cursor& cursor,
              std::string& out);
  void ScrollBand(const Band& band, const View& want, std::string& out);
  // The whole screen erased in the colours most of `want`'s blanks have.
  void EraseScreen(const View& want, std::string& out);
  // The foreground for an erase in background `bg` from `from` to the end of the screen: that of
  // the blank the cursor will stand on, when the erase makes it (its colour is seen, as the
  // cursor's; the others' is not), else `otherwise`.
  std::uint8_t EraseForeground(Position from, std::uint8_t bg, std::uint8_t otherwise) const;
  // Where the view's trailing run of blanks in one background starts, in reading order (none
  // when the last cell is no blank), and the first cell of it among `rows` that the terminal
  // does not show so.
  std::optional<Position> TailStart(const View& want) const;
  std::optional<Position> FirstWrongInTail(const View& want, Position tail,
                                           const RowSet& rows) const;

  int rows_ = Rows;
  int cols_ = Cols;
  int top_ = 0;             // model row shown on the terminal's first row
  bool bce_ = true;         // the terminal erases in the current background
  bool started_ = false;    // the run's first SGR 0 has been sent
  bool valid_ = false;      // shown_ holds what the terminal shows
  std::uint64_t seen_ = 0;  // the stamp of the model's changes this renderer last took
  View shown_{};            // indexed by terminal row and column
  View want_{};             // what an update makes of the terminal's rows (kept, not remade)
  Pen pen_;
  std::optional<bool> cursor_visible_;
  std::optional<CursorShape> cursor_shape_;
  Position cursor_on_terminal_;
  Cell cursor_cell_{};          // the model's cell there
  bool cursor_wanted_ = false;  // the model's cursor is visible
};

}  // namespace terminal
