// The 80x25 model of the text screen. Every console rule (wrapping, scrolling, text windows)
// is applied to this model by the programs; the renderer only mirrors it to the terminal.
#pragma once

#include <array>
#include <cstdint>

namespace terminal {

inline constexpr int Rows = 25;
inline constexpr int Cols = 80;

struct Attr {
  std::uint8_t fg = 7;  // 0-15
  std::uint8_t bg = 0;  // 0-7
  bool blink = false;
  friend bool operator==(const Attr&, const Attr&) = default;
};

struct Cell {
  std::uint8_t code = 32;  // CP437 code, 0-255
  Attr attr;
  friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape { Underline, Block };

// Rows and columns are 0-based here; the programs' own 1-based positions are theirs to map.
struct Cursor {
  int row = 0;
  int col = 0;
  bool visible = false;
  CursorShape shape = CursorShape::Underline;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

class CellScreen {
 public:
  CellScreen() = default;

  Cell& at(int row, int col) { return cells_[row][col]; }
  const Cell& at(int row, int col) const { return cells_[row][col]; }

  // Fills rows [first, last] with blanks in `attr`.
  void FillRows(int first, int last, Attr attr);
  // Moves rows [first+1, last] up by one and blanks row `last` in `attr`.
  void ScrollUp(int first, int last, Attr attr);

  Cursor cursor;
  // Bells rung since the renderer last looked; the renderer sends one BEL for each.
  int pending_bells = 0;

  friend bool operator==(const CellScreen&, const CellScreen&) = default;

 private:
  std::array<std::array<Cell, Cols>, Rows> cells_{};
};

}  // namespace terminal
