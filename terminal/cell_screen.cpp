#include "terminal/cell_screen.h"

#include <atomic>

namespace terminal {
namespace {

// Stamps are never used twice, whichever model they are given to.
std::uint64_t NextStamp() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

CellScreen::CellScreen() {
  StartRecord(true);
}

CellScreen::CellScreen(const CellScreen& other)
    : cursor(other.cursor), pending_bells(other.pending_bells), cells_(other.cells_) {
  StartRecord(true);
}

CellScreen& CellScreen::operator=(const CellScreen& other) {
  cells_ = other.cells_;
  cursor = other.cursor;
  pending_bells = other.pending_bells;
  StartRecord(true);
  return *this;
}

void CellScreen::StartRecord(bool all) {
  changes_ = ScreenChanges{};
  changes_.all = all;
  changes_.since = NextStamp();
}

ScreenChanges CellScreen::TakeChanges() {
  const ScreenChanges taken = changes_;
  StartRecord(false);
  return taken;
}

void CellScreen::FillRows(int first, int last, Attr attr) {
  for (int r = first; r <= last; ++r) {
    for (Cell& cell : cells_[r]) cell = Cell{32, attr};
    changes_.rows.set(static_cast<std::size_t>(r));
  }
}

void CellScreen::ScrollUp(int first, int last, Attr attr) {
  for (int r = first; r < last; ++r) cells_[r] = cells_[r + 1];
  for (Cell& cell : cells_[last]) cell = Cell{32, attr};

  // The record: a scroll of the band it already holds, or the first, moves the changed rows with
  // the band and grows by one row; a scroll of another band counts all of its rows as changed.
  ScreenChanges& c = changes_;
  const bool same_band = c.by == 0 || (c.first == first && c.last == last);
  if (!same_band || first >= last) {
    for (int r = first; r <= last; ++r) c.rows.set(static_cast<std::size_t>(r));
    return;
  }
  for (int r = first; r < last; ++r) {
    c.rows.set(static_cast<std::size_t>(r), c.rows.test(static_cast<std::size_t>(r) + 1));
  }
  c.rows.set(static_cast<std::size_t>(last));
  c.first = first;
  c.last = last;
  ++c.by;
  // Moved by the whole band or more, no row of it is where the scroll put it: all are changed
  // rows (each was set as it came in), and the record holds no scroll.
  if (c.by > last - first) c.by = 0;
}

}  // namespace terminal
