// The 80x25 model of the text screen. Every console rule (wrapping, scrolling, text windows)
// is applied to this model by the programs; the renderer only mirrors it to the terminal.
#pragma once

#include <array>
#include <bitset>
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

// What became of the model's rows since the renderer last took stock: the model holds its rows
// as they were then, with the band [first, last] moved up by `by` rows (none when `by` is 0),
// except the rows in `rows`, which may hold anything.
struct ScreenChanges {
  bool all = false;  // nothing is known: any row may hold anything
  std::bitset<Rows> rows;
  int first = 0, last = 0, by = 0;
  std::uint64_t since = 0;  // the stamp of the stock-taking they follow (CellScreen::stamp)
};

class CellScreen {
 public:
  CellScreen();
  // A copy or an assignment starts a record of changes of its own, in which anything may have
  // changed: what its source's renderer knows is not known of it.
  CellScreen(const CellScreen& other);
  CellScreen& operator=(const CellScreen& other);

  // Reading a cell changes nothing; writing one counts its row as changed.
  const Cell& at(int row, int col) const { return cells_[row][col]; }
  void Set(int row, int col, Cell cell) {
    changes_.rows.set(static_cast<std::size_t>(row));
    cells_[row][col] = cell;
  }

  // Fills rows [first, last] with blanks in `attr`.
  void FillRows(int first, int last, Attr attr);
  // Moves rows [first+1, last] up by one and blanks row `last` in `attr`.
  void ScrollUp(int first, int last, Attr attr);

  // The changes since the last call (or since the model was made), and a new record from now
  // on, under a new stamp. A renderer that took the last ones holds the stamp they came with as
  // `since` here; one that did not cannot rely on them.
  ScreenChanges TakeChanges();
  std::uint64_t stamp() const { return changes_.since; }

  Cursor cursor;
  // Bells rung since the renderer last looked; the renderer sends one BEL for each.
  int pending_bells = 0;

  // The cells, the cursor and the bells; the record of changes is no part of what it shows.
  friend bool operator==(const CellScreen& a, const CellScreen& b) {
    return a.cells_ == b.cells_ && a.cursor == b.cursor && a.pending_bells == b.pending_bells;
  }

 private:
  void StartRecord(bool all);

  std::array<std::array<Cell, Cols>, Rows> cells_{};
  ScreenChanges changes_;
};

}  // namespace terminal
