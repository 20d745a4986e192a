// Mirrors the cell model onto a real terminal with as few bytes as possible. Pure: it keeps
// its own picture of what the terminal shows and returns the bytes that bring it up to date.
#pragma once

#include <optional>
#include <string>

#include "terminal/cell_screen.h"

namespace terminal {

class Renderer {
 public:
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
};

}  // namespace terminal
