#include "tests/support/screen_oracle.h"

#include <vterm.h>

#include <algorithm>

#include "common/cp437.h"

namespace testkit {

bool IsBlankCode(std::uint8_t code) {
  return code == 32 || code == 0 || code == 255;
}

std::string CompareCell(const terminal::Cell& want, const VtermScreen::CellView& got) {
  if (got.fg_default || got.bg_default) return "default colour";
  if (got.bg != PaletteIndex(want.attr.bg)) return "bg index " + std::to_string(got.bg);
  if (IsBlankCode(want.code)) {
    if (got.ch != 0 && got.ch != U' ') {
      return "not blank (U+" + std::to_string(static_cast<unsigned>(got.ch)) + ")";
    }
    if (got.fg < 0) return "fg not indexed";
    return "";
  }
  if (got.ch != common::Cp437Glyph(want.code)) {
    return "glyph U+" + std::to_string(static_cast<unsigned>(got.ch));
  }
  if (got.fg != PaletteIndex(want.attr.fg)) return "fg index " + std::to_string(got.fg);
  if (got.blink != want.attr.blink) return got.blink ? "blinks" : "does not blink";
  return "";
}

int FollowCursor(int top, int cursor_row, int view_rows) {
  if (cursor_row < top) top = cursor_row;
  if (cursor_row >= top + view_rows) top = cursor_row - view_rows + 1;
  return std::clamp(top, 0, terminal::Rows - view_rows);  // after a resize
}

std::string CompareView(const terminal::CellScreen& model, const VtermScreen& term, int top,
                        bool finished) {
  const int view_rows = std::min(term.rows(), terminal::Rows);
  const int view_cols = std::min(term.cols(), terminal::Cols);
  for (int r = 0; r < view_rows; ++r) {
    for (int c = 0; c < view_cols; ++c) {
      const terminal::Cell& want = model.at(top + r, c);
      if (std::string diff = CompareCell(want, term.Cell(r, c)); !diff.empty()) {
        return "terminal " + std::to_string(r) + "," + std::to_string(c) + " (model row " +
               std::to_string(top + r) + ", code " + std::to_string(want.code) + ", fg " +
               std::to_string(want.attr.fg) + ", bg " + std::to_string(want.attr.bg) + "): " + diff;
      }
    }
  }
  const bool visible = model.cursor.visible || finished;
  if (term.cursor_visible() != visible) return "cursor visibility";
  if (!visible) return "";
  const int row = model.cursor.row - top;
  const int col = std::min(model.cursor.col, view_cols - 1);
  if (term.cursor_row() != row || term.cursor_col() != col) {
    return "cursor at " + std::to_string(term.cursor_row()) + "," +
           std::to_string(term.cursor_col()) + ", wanted " + std::to_string(row) + "," +
           std::to_string(col);
  }
  const int shape = model.cursor.shape == terminal::CursorShape::Block
                        ? VTERM_PROP_CURSORSHAPE_BLOCK
                        : VTERM_PROP_CURSORSHAPE_UNDERLINE;
  if (!finished && term.cursor_shape() != shape) return "cursor shape";
  return "";
}

Picture Snapshot(const VtermScreen& term) {
  Picture picture(static_cast<std::size_t>(term.rows()));
  for (int r = 0; r < term.rows(); ++r) {
    for (int c = 0; c < term.cols(); ++c)
      picture[static_cast<std::size_t>(r)].push_back(term.Cell(r, c));
  }
  return picture;
}

std::string CheckScrolls(const std::vector<VtermScreen::Scroll>& scrolls, const Picture& before,
                         const terminal::CellScreen& model, int top) {
  if (scrolls.empty()) return "";
  const VtermScreen::Scroll& band = scrolls.front();
  for (const VtermScreen::Scroll& s : scrolls) {
    if (s.first != band.first || s.last != band.last || s.by <= 0) {
      return "scrolls of more than one band, or down";
    }
  }
  const int by = static_cast<int>(scrolls.size()) * band.by;
  const int rows = std::min(static_cast<int>(before.size()), terminal::Rows);
  const int cols =
      before.empty() ? 0 : std::min(static_cast<int>(before[0].size()), terminal::Cols);
  // The cells of the band that show the model after the scroll (in the rows it brings in: where
  // the model has a blank, whose background the test does not know), less those that did before.
  int gained = 0;
  for (int r = band.first; r <= band.last && r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const terminal::Cell& want = model.at(top + r, c);
      auto shows = [&](int row) {
        return CompareCell(want, before[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)])
            .empty();
      };
      const bool after =
          r + by <= band.last ? r + by < rows && shows(r + by) : IsBlankCode(want.code);
      gained += (after ? 1 : 0) - (shows(r) ? 1 : 0);
    }
  }
  if (gained > 0) return "";
  return "rows " + std::to_string(band.first) + " to " + std::to_string(band.last) +
         " scrolled by " + std::to_string(by) + " and put " + std::to_string(-gained) +
         " cells fewer in place";
}

}  // namespace testkit
