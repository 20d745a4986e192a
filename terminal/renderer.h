// Mirrors the cell model onto a real terminal with as few bytes as possible. Pure: it keeps
// its own picture of what the terminal shows and returns the bytes that bring it up to date.
// A band of rows that moved up (a scrolled text window, a view that follows the cursor) goes
// out as a scroll of that band when that costs fewer bytes than painting its rows again.
#pragma once

#include <array>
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
  // The next Update redraws everything (start, resize, SIGWINCH).
  void Invalidate();

  // Bytes that make the terminal show `model`: the cells that differ, the cursor, pending bells
  // (consumed from the model). Empty when nothing changed.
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
  class Painter;                       // the byte-level drawing primitives, in renderer.cpp

  // Terminal rows [first, last] whose rows `by` below moved up by `by`.
  struct Band {
    int first = 0, last = 0, by = 0;
  };

  Position CursorOnTerminal(const Cursor& cursor) const;
  int ViewRows() const;
  int ViewCols() const;
  void FollowCursor(const CellScreen& model);
  void FullRedrawStart(const CellScreen& model, std::string& out);
  void PaintRow(int r, const Row& model_row, std::string& out);
  // Every row of the view and then the cursor's position.
  void PaintView(const View& want, const Cursor& cursor, std::string& out);
  // For each distance, the band whose scroll would put the most rows in place.
  std::vector<Band> ScrollCandidates(const View& want) const;
  void ScrollBand(const Band& band, const View& want, std::string& out);

  int rows_ = Rows;
  int cols_ = Cols;
  int top_ = 0;           // model row shown on the terminal's first row
  bool started_ = false;  // the run's first SGR 0 has been sent
  bool valid_ = false;    // shown_ holds what the terminal shows
  View shown_{};          // indexed by terminal row and column
  Pen pen_;
  std::optional<bool> cursor_visible_;
  std::optional<CursorShape> cursor_shape_;
  Position cursor_on_terminal_;
};

}  // namespace terminal
