// An in-process terminal (libvterm) to feed renderer output into and read back what a real
// terminal would show. Rows and columns are 0-based, as in the cell model.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace testkit {

class VtermScreen {
 public:
  VtermScreen(int rows, int cols);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(std::string_view bytes);
  void Resize(int rows, int cols);
  // What the terminal answers to the program's queries (cursor position, device attributes),
  // taken once; a pty session writes it back to the program.
  std::string TakeReplies();

  struct CellView {
    char32_t ch = 0;  // 0 for a cell never written (or erased)
    int fg = -1;      // palette index 0-255, -1 when not an indexed colour
    int bg = -1;
    bool fg_default = false;  // the terminal's own default colour
    bool bg_default = false;
    bool blink = false;
    bool bold = false;
    bool reverse = false;  // not applied to fg/bg
  };
  CellView Cell(int row, int col) const;
  // Row `row` as UTF-8, full width; cells that hold no character read as blanks.
  std::string RowText(int row) const;

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int cursor_row() const;
  int cursor_col() const;
  bool cursor_visible() const { return cursor_visible_; }
  bool cursor_blinking() const { return cursor_blink_; }
  int cursor_shape() const { return cursor_shape_; }  // VTERM_PROP_CURSORSHAPE_*
  int bells() const { return bells_; }

  // Each time the terminal moved a band of rows [first, last] up by `by` (down when negative):
  // a line feed on a scrolling region's last row is one, by 1. Taken once.
  struct Scroll {
    int first = 0, last = 0, by = 0;
  };
  std::vector<Scroll> TakeScrolls();
  // How many there were since the start, taken or not.
  std::size_t scroll_count() const { return scroll_count_; }

 private:
  struct Callbacks;
  struct Free {
    void operator()(VTerm* vt) const;
  };
  std::unique_ptr<VTerm, Free> vt_;
  VTermScreen* screen_ = nullptr;
  int rows_;
  int cols_;
  bool cursor_visible_ = true;
  bool cursor_blink_ = true;
  int cursor_shape_ = 1;
  int bells_ = 0;
  std::vector<Scroll> scrolls_;
  std::size_t scroll_count_ = 0;
};

}  // namespace testkit
