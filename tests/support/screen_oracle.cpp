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
  // Many terminals draw the cursor in the foreground of the cell beneath, as the DOS screen did:
  // a blank there shows its foreground too.
  const terminal::Cell& under = model.at(model.cursor.row, col);
  if (!finished && IsBlankCode(under.code) &&
      term.Cell(row, col).fg != PaletteIndex(under.attr.fg)) {
    return "the blank under the cursor in fg index " + std::to_string(term.Cell(row, col).fg) +
           ", wanted " + std::to_string(PaletteIndex(under.attr.fg));
  }
  return "";
}

namespace {

// Where `bytes` start to draw: the first character, or the first erase (CSI J or K).
std::size_t DrawingStart(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x40) ++j;
      if (j < bytes.size() && (bytes[j] == 'J' || bytes[j] == 'K')) return i;
      i = j;
    } else if (b >= 0x20) {
      return i;
    }
  }
  return bytes.size();
}

}  // namespace

std::string FeedUpdate(VtermScreen& term, const std::string& bytes) {
  term.TakeScrolls();  // a resize's moves are not the update's
  const std::size_t start = DrawingStart(bytes);
  term.Feed(std::string_view(bytes).substr(0, start));
  const std::vector<VtermScreen::Scroll> first = term.TakeScrolls();
  term.Feed(std::string_view(bytes).substr(start));
  if (!term.TakeScrolls().empty()) return "a scroll after the update started to draw";
  for (const VtermScreen::Scroll& s : first) {
    if (s.first != first.front().first || s.last != first.front().last || s.by <= 0) {
      return "scrolls of more than one band, or down";
    }
  }
  return "";
}

}  // namespace testkit
