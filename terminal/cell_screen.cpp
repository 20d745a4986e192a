#include "terminal/cell_screen.h"

namespace terminal {

void CellScreen::FillRows(int first, int last, Attr attr) {
  for (int r = first; r <= last; ++r) {
    for (Cell& cell : cells_[r]) cell = Cell{32, attr};
  }
}

void CellScreen::ScrollUp(int first, int last, Attr attr) {
  for (int r = first; r < last; ++r) cells_[r] = cells_[r + 1];
  FillRows(last, last, attr);
}

}  // namespace terminal
