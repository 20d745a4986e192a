// Random cell screens and edits, each update fed into an independent terminal emulator that must
// then show the model's view cell for cell (the shared screen oracle decides), having scrolled at
// most one band, before anything was drawn (a line feed meant as a move never scrolls); an update
// with no change must send nothing. On a terminal without background colour erase nothing
// may be erased or scrolled (but outside the view of a larger terminal at a full redraw), and every
// cell of the view must be drawn.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "terminal/cell_screen.h"
#include "terminal/renderer.h"
#include "tests/support/screen_oracle.h"
#include "tests/support/vterm_screen.h"

namespace {

using terminal::Attr;
using terminal::Cell;
using terminal::CellScreen;
using terminal::Cols;
using terminal::Rows;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "renderer: %s\n", what.c_str());
  std::abort();
}

class Run {
 public:
  explicit Run(FuzzedDataProvider& fdp) : fdp_(fdp), term_(Rows, Cols) {}

  void Step() {
    switch (fdp_.ConsumeIntegralInRange<int>(0, 11)) {
      case 0:
      case 1: {  // a printed run in one attribute
        const int row = Row(), col = Col();
        const int len = fdp_.ConsumeIntegralInRange<int>(1, Cols - col);
        const Attr attr = RandomAttr();
        for (int c = col; c < col + len; ++c) model_.Set(row, c, Cell{Code(), attr});
        break;
      }
      case 2: {
        const int first = Row();
        model_.FillRows(first, std::max(first, Row()), RandomAttr());
        break;
      }
      case 3: {  // a band scrolled up by some rows
        const int first = fdp_.ConsumeIntegralInRange<int>(0, Rows - 2);
        const int last = std::max(first + 1, Row());
        const int by = fdp_.ConsumeIntegralInRange<int>(1, last - first);
        const Attr attr = RandomAttr();
        for (int i = 0; i < by; ++i)
          model_.ScrollUp(first, last, fdp_.ConsumeBool() ? attr : RandomAttr());
        break;
      }
      case 4:
        model_.cursor.row = Row();
        model_.cursor.col = Col();
        model_.cursor.visible = fdp_.ConsumeBool();
        model_.cursor.shape =
            fdp_.ConsumeBool() ? terminal::CursorShape::Block : terminal::CursorShape::Underline;
        break;
      case 5:
        model_.pending_bells += fdp_.ConsumeIntegralInRange<int>(0, 2);
        break;
      case 6:
        rows_ = fdp_.ConsumeIntegralInRange<int>(3, 40);
        cols_ = fdp_.ConsumeIntegralInRange<int>(20, 120);
        renderer_.SetTerminalSize(rows_, cols_);
        term_.Resize(rows_, cols_);
        break;
      case 7:
        renderer_.Invalidate();
        break;
      case 8:
        Send(true);
        break;
      case 10:
        bce_ = fdp_.ConsumeBool();
        renderer_.SetBackgroundColorErase(bce_);
        break;
      case 11:
        model_ = CellScreen(model_);  // a copy: its account of changes tells nothing
        break;
      default:
        Send(false);
        break;
    }
  }

  void Send(bool finish) {
    const int bells = model_.pending_bells;
    const int bells_before = term_.bells();
    const std::string bytes = finish ? renderer_.Finish(model_) : renderer_.Update(model_);
    if (!bce_) NothingErased(bytes);
    const std::size_t scrolls_before = term_.scroll_count();
    if (std::string scroll = testkit::FeedUpdate(term_, bytes); !scroll.empty()) Fail(scroll);
    if (!bce_ && term_.scroll_count() != scrolls_before) Fail("a scroll without bce");
    if (term_.bells() - bells_before != bells) Fail("bells rung differ");
    if (model_.pending_bells != 0) Fail("pending bells not consumed");
    FollowCursor();
    Compare(finish);
    if (!bce_) EveryCellDrawn();
    if (!finish && !renderer_.Update(model_).empty()) Fail("a second update sent bytes");
  }

 private:
  int Row() { return fdp_.ConsumeIntegralInRange<int>(0, Rows - 1); }
  int Col() { return fdp_.ConsumeIntegralInRange<int>(0, Cols - 1); }
  std::uint8_t Code() { return fdp_.ConsumeIntegral<std::uint8_t>(); }
  Attr RandomAttr() {
    return Attr{fdp_.ConsumeIntegralInRange<std::uint8_t>(0, 15),
                fdp_.ConsumeIntegralInRange<std::uint8_t>(0, 7), fdp_.ConsumeBool()};
  }
  int ViewRows() const { return std::min(rows_, Rows); }

  void NothingErased(const std::string& bytes) const {
    static const std::regex erase_or_region("\x1b\\[[0-9;]*[JKr]");
    static const std::regex outside("\x1b\\[H\x1b\\[2J");
    const bool larger = rows_ > Rows || cols_ > Cols;
    const std::string rest = larger ? std::regex_replace(bytes, outside, "") : bytes;
    if (std::regex_search(rest, erase_or_region)) Fail("an erase or a region without bce");
  }

  void EveryCellDrawn() const {
    for (int r = 0; r < ViewRows(); ++r) {
      for (int c = 0; c < std::min(cols_, Cols); ++c) {
        if (term_.Cell(r, c).ch == 0) Fail("a cell of the view not drawn without bce");
      }
    }
  }

  void FollowCursor() { top_ = testkit::FollowCursor(top_, model_.cursor.row, ViewRows()); }

  void Compare(bool finished) const {
    if (std::string diff = testkit::CompareView(model_, term_, top_, finished); !diff.empty()) {
      Fail(diff);
    }
  }

  FuzzedDataProvider& fdp_;
  CellScreen model_;
  terminal::Renderer renderer_;
  testkit::VtermScreen term_;
  int rows_ = Rows;
  int cols_ = Cols;
  int top_ = 0;
  bool bce_ = true;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  Run run(fdp);
  for (int step = 0; step < 400 && fdp.remaining_bytes() > 0; ++step) run.Step();
  run.Send(false);
  return 0;
}
