#include "tests/support/vterm_screen.h"

#include <vterm.h>

#include <algorithm>
#include <cstdint>

#include "common/cp437.h"

namespace testkit {

struct VtermScreen::Callbacks {
  static int SetTermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<VtermScreen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = val->boolean != 0;
    if (prop == VTERM_PROP_CURSORBLINK) self->cursor_blink_ = val->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = val->number;
    return 1;
  }
  static int Bell(void* user) {
    ++static_cast<VtermScreen*>(user)->bells_;
    return 1;
  }
  // A scroll moves a band of rows; a move within rows (an insert or delete of characters) is
  // none.
  static int MoveRect(VTermRect dest, VTermRect src, void* user) {
    if (src.start_row == dest.start_row) return 0;
    auto* self = static_cast<VtermScreen*>(user);
    ++self->scroll_count_;
    self->scrolls_.push_back(Scroll{std::min(dest.start_row, src.start_row),
                                    std::max(dest.end_row, src.end_row) - 1,
                                    src.start_row - dest.start_row});
    return 0;  // libvterm still marks the moved cells changed
  }
  static constexpr VTermScreenCallbacks Table = {nullptr, &MoveRect, nullptr, &SetTermProp,
                                                 &Bell,   nullptr,   nullptr, nullptr};
};

void VtermScreen::Free::operator()(VTerm* vt) const {
  vterm_free(vt);
}

VtermScreen::VtermScreen(int rows, int cols)
    : vt_(vterm_new(rows, cols)), rows_(rows), cols_(cols) {
  vterm_set_utf8(vt_.get(), 1);
  screen_ = vterm_obtain_screen(vt_.get());
  vterm_screen_set_callbacks(screen_, &Callbacks::Table, this);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() = default;

void VtermScreen::Feed(std::string_view bytes) {
  vterm_input_write(vt_.get(), bytes.data(), bytes.size());
}

void VtermScreen::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_.get(), rows, cols);
}

std::vector<VtermScreen::Scroll> VtermScreen::TakeScrolls() {
  std::vector<Scroll> scrolls;
  scrolls.swap(scrolls_);
  return scrolls;
}

std::string VtermScreen::TakeReplies() {
  std::string replies;
  char buffer[256];
  std::size_t n = 0;
  while ((n = vterm_output_read(vt_.get(), buffer, sizeof buffer)) > 0) replies.append(buffer, n);
  return replies;
}

std::string VtermScreen::RowText(int row) const {
  std::string out;
  for (int col = 0; col < cols_; ++col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    if (cell.chars[0] == static_cast<std::uint32_t>(-1)) continue;  // right half of a wide glyph
    if (cell.chars[0] == 0) {
      out += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      common::AppendUtf8(out, cell.chars[i]);
    }
  }
  return out;
}

VtermScreen::CellView VtermScreen::Cell(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  CellView view;
  view.ch = cell.chars[0];
  view.fg_default = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg);
  view.bg_default = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
  if (VTERM_COLOR_IS_INDEXED(&cell.fg)) view.fg = cell.fg.indexed.idx;
  if (VTERM_COLOR_IS_INDEXED(&cell.bg)) view.bg = cell.bg.indexed.idx;
  view.blink = cell.attrs.blink != 0;
  view.bold = cell.attrs.bold != 0;
  view.reverse = cell.attrs.reverse != 0;
  return view;
}

int VtermScreen::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
  return pos.row;
}

int VtermScreen::cursor_col() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
  return pos.col;
}

}  // namespace testkit
