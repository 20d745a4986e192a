// Prints what a scroll of bankedit's text window (rows 1 to 24) costs: a refused answer at the
// bottom of the window ("Redo from start" below it, the prompt again) and a typed line that wraps
// at the bottom row. Each against a full repaint of the same screen and against the new rows' own
// bytes, sent as if the rows had already moved (the target: the scroll costs at most 16 more). Runs
// the real screens in-process; no terminal needed.
//
//   scroll_budget [--rows]      (--rows: the figures for the benchmark table)
#include <cstdio>
#include <string>
#include <vector>

#include "bankedit/screens/editor.h"
#include "bench/figures.h"
#include "bench/measuring_host.h"
#include "common/file_system.h"

namespace {

using terminal::CellScreen;

constexpr int WindowRows = 24;
constexpr std::size_t Allowance = 16;

// How many rows the window moved up from `before` to `after` (0: it did not scroll). The last row
// that moved may have been typed into as well.
int RowsScrolled(const CellScreen& before, const CellScreen& after) {
  for (int by = 1; by + 1 < WindowRows; ++by) {
    bool moved = true;
    for (int r = 0; r + by + 1 < WindowRows && moved; ++r) {
      for (int c = 0; c < terminal::Cols && moved; ++c) {
        moved = after.at(r, c) == before.at(r + by, c);
      }
    }
    if (moved) return by;
  }
  return 0;
}

// The bytes that draw `screen` on a terminal that shows nothing yet.
std::size_t FullRepaint(const CellScreen& screen) {
  CellScreen copy = screen;
  return terminal::Renderer().Update(copy).size();
}

// The new rows' own bytes: what `after` needs on a terminal that shows `before` with its window
// already moved up by `rows` (the new rows blank): their cells, anything typed, the cursor.
std::size_t NewRowsAlone(const CellScreen& before, const CellScreen& after, int rows) {
  CellScreen moved = before;
  for (int i = 0; i < rows; ++i) {
    moved.ScrollUp(0, WindowRows - 1, after.at(WindowRows - 1, terminal::Cols - 1).attr);
  }
  moved.cursor = after.cursor;
  terminal::Renderer renderer;
  renderer.Update(moved);
  CellScreen copy = after;
  return renderer.Update(copy).size();
}

struct Case {
  const char* name;
  std::string keys;
  int step;                // the key wait measured: the bytes sent since the wait before it
  const char* table_name;  // its row in the benchmark table (none: not there)
};

}  // namespace

int main(int argc, char** argv) {
  const bool rows_only = bench::RowsWanted(argc, argv);
  // The fifth refusal brings the prompt to the window's bottom row; after seven, the eighth is
  // measured. Each refusal is four key waits ("3", ",", "4", Enter). The typed line starts at
  // column 29 of the bottom row: its 53rd character fills column 80 and moves the cursor to the
  // next row, which scrolls the window.
  constexpr int Refusals = 7;
  const std::vector<Case> cases = {
      {"a refusal at the bottom of the window", bench::Repeat("3,4\r", Refusals + 1),
       4 * (Refusals + 1), "a refused answer scrolling the window"},
      {"a typed line wrapping at the bottom",
       bench::Repeat("3,4\r", Refusals) + std::string(53, 'a'), 4 * Refusals + 53, nullptr},
  };
  if (!rows_only) {
    std::printf("%-40s %5s %9s %9s %9s\n", "step", "rows", "scrolled", "repaint", "new rows");
  }
  int status = 0;
  for (const Case& c : cases) {
    bench::MeasuringHost host(c.keys);
    bankedit::RunEditor(host, common::PosixFileSystem());
    const std::vector<CellScreen>& screens = host.screens();
    const auto i = static_cast<std::size_t>(c.step);
    const int rows = RowsScrolled(screens[i - 1], screens[i]);
    const std::size_t scrolled = host.sent()[i].size();
    const std::size_t alone = NewRowsAlone(screens[i - 1], screens[i], rows);
    const bool over = rows == 0 || scrolled > alone + Allowance;
    if (over) status = 1;
    if (rows_only) {
      if (c.table_name != nullptr) {
        bench::Emit({"Bytes to the terminal", c.table_name, static_cast<double>(scrolled),
                     "full repaint of that screen", static_cast<double>(FullRepaint(screens[i])),
                     "bytes"});
      }
      continue;
    }
    std::printf("%-40s %5d %9zu %9zu %9zu%s\n", c.name, rows, scrolled, FullRepaint(screens[i]),
                alone, over ? "  over budget" : "");
  }
  return status;
}
