// Random screens and random edits, each Update fed into an independent terminal emulator,
// which must then show the model cell for cell (the shared screen oracle decides), having
// scrolled at most one band, before anything was drawn (a line feed meant as a move never
// scrolls). Without background colour erase, nothing may be erased or scrolled: every cell of the
// view is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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
using terminal::CursorShape;
using terminal::Rows;

struct Size {
  int rows, cols;
};

class Scenario {
 public:
  Scenario(unsigned seed, Size size, bool bce = true)
      : rng_(seed), size_(size), bce_(bce), term_(size.rows, size.cols) {
    renderer_.SetTerminalSize(size.rows, size.cols);
    renderer_.SetBackgroundColorErase(bce);
    // A random starting screen.
    for (int r = 0; r < Rows; ++r) {
      for (int c = 0; c < Cols; ++c) model_.Set(r, c, Cell{RandomCode(), RandomAttr()});
    }
  }

  // Applies a few random edits, sends the update and compares; "" when all is well.
  std::string Step() {
    const int edits = Pick(1, 3);
    for (int i = 0; i < edits; ++i) RandomEdit();
    const int bells = model_.pending_bells;
    const int roll = Pick(0, 99);
    if (roll == 0) {
      const Size sizes[] = {{25, 80}, {10, 40}, {24, 80}, {30, 100}, {5, 90}};
      size_ = sizes[Pick(0, 4)];
      renderer_.SetTerminalSize(size_.rows, size_.cols);
      term_.Resize(size_.rows, size_.cols);
    } else if (roll == 1) {
      renderer_.Invalidate();
    } else if (roll == 3) {
      model_ = CellScreen(model_);  // a copy: its account of changes tells nothing
    }
    const int bells_before = term_.bells();
    const bool finish = roll == 2;
    const std::string bytes = finish ? renderer_.Finish(model_) : renderer_.Update(model_);
    if (!bce_) {
      if (std::string erase = Erases(bytes); !erase.empty()) return erase;
    }
    const std::size_t scrolls_before = term_.scroll_count();
    if (std::string scroll = testkit::FeedUpdate(term_, bytes); !scroll.empty()) return scroll;
    if (term_.scroll_count() != scrolls_before) ++scrolls_;
    if (!bce_ && scrolls_ > 0) return "a scroll without bce";
    FollowCursor();
    if (term_.bells() - bells_before != bells) return "bells rung: " + std::to_string(bells);
    if (model_.pending_bells != 0) return "pending bells not consumed";
    if (std::string diff = Compare(finish); !diff.empty()) return diff;
    if (!bce_) {
      if (std::string undrawn = Undrawn(); !undrawn.empty()) return undrawn;
    }
    if (!finish) {
      const std::string again = renderer_.Update(model_);
      if (!again.empty()) return "second Update sent " + std::to_string(again.size()) + " bytes";
    }
    return "";
  }

  // Updates that scrolled a band of the terminal.
  int scrolls() const { return scrolls_; }

 private:
  inline static const std::regex EraseOrRegion{"\x1b\\[[0-9;]*[JKr]"};

  // An erase or a region, when the terminal fills nothing in colour; but the erase of a terminal
  // larger than the view, outside it, at a full redraw.
  std::string Erases(const std::string& bytes) const {
    const bool larger = size_.rows > Rows || size_.cols > Cols;
    const std::string rest =
        larger ? std::regex_replace(bytes, std::regex("\x1b\\[H\x1b\\[2J"), "") : bytes;
    if (std::regex_search(rest, EraseOrRegion)) return "an erase or a region without bce";
    return "";
  }

  // A cell of the view that holds no character: erased, or never drawn.
  std::string Undrawn() const {
    for (int r = 0; r < ViewRows(); ++r) {
      for (int c = 0; c < std::min(size_.cols, Cols); ++c) {
        if (term_.Cell(r, c).ch == 0) {
          return "terminal " + std::to_string(r) + "," + std::to_string(c) + " not drawn";
        }
      }
    }
    return "";
  }

  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  Attr RandomAttr() {
    // Mostly a few common attributes, so that runs and unchanged neighbours occur.
    static constexpr Attr Common[] = {{7, 0, false}, {15, 1, false}, {11, 0, false}, {0, 7, true}};
    if (Pick(0, 9) < 7) return Common[Pick(0, 3)];
    return Attr{static_cast<std::uint8_t>(Pick(0, 15)), static_cast<std::uint8_t>(Pick(0, 7)),
                Pick(0, 4) == 0};
  }

  std::uint8_t RandomCode() {
    const int kind = Pick(0, 9);
    if (kind < 3) return std::array<std::uint8_t, 3>{32, 0, 255}[Pick(0, 2)];
    if (kind == 3) return static_cast<std::uint8_t>(Pick(0, 1) ? Pick(0, 31) : 127);
    if (kind < 8) return static_cast<std::uint8_t>(Pick(33, 126));
    return static_cast<std::uint8_t>(Pick(128, 254));
  }

  void RandomEdit() {
    switch (Pick(0, 9)) {
      case 0:
      case 1:
      case 2:
        model_.Set(Pick(0, Rows - 1), Pick(0, Cols - 1), Cell{RandomCode(), RandomAttr()});
        break;
      case 3:
      case 4: {  // a printed run in one attribute
        const int row = Pick(0, Rows - 1), col = Pick(0, Cols - 1);
        const int len = Pick(1, Cols - col);
        const Attr attr = RandomAttr();
        for (int c = col; c < col + len; ++c) model_.Set(row, c, Cell{RandomCode(), attr});
        break;
      }
      case 5: {
        const int first = Pick(0, Rows - 1);
        model_.FillRows(first, Pick(first, Rows - 1), RandomAttr());
        break;
      }
      case 6: {  // a band scrolled up by some rows, the new ones mostly in one attribute
        const int first = Pick(0, Rows - 2);
        const int last = Pick(first + 1, Rows - 1);
        const int by = Pick(1, Pick(0, 1) ? 1 : last - first);
        const Attr attr = RandomAttr();
        for (int i = 0; i < by; ++i) model_.ScrollUp(first, last, Pick(0, 3) ? attr : RandomAttr());
        break;
      }
      case 7:
        model_.cursor.row = Pick(0, Rows - 1);
        model_.cursor.col = Pick(0, Cols - 1);
        if (Pick(0, 2) == 0) model_.cursor.visible = !model_.cursor.visible;
        if (Pick(0, 3) == 0) {
          model_.cursor.shape = Pick(0, 1) ? CursorShape::Block : CursorShape::Underline;
        }
        break;
      case 8:
        model_.FillRows(0, Rows - 1, RandomAttr());
        break;
      case 9:
        model_.pending_bells += Pick(1, 2);
        break;
    }
  }

  int ViewRows() const { return std::min(size_.rows, Rows); }

  void FollowCursor() { top_ = testkit::FollowCursor(top_, model_.cursor.row, ViewRows()); }

  std::string Compare(bool finished) const {
    return testkit::CompareView(model_, term_, top_, finished);
  }

  std::mt19937 rng_;
  Size size_;
  bool bce_;
  CellScreen model_;
  terminal::Renderer renderer_;
  testkit::VtermScreen term_;
  int top_ = 0;
  int scrolls_ = 0;
};

class RendererPropertyTest : public ::testing::TestWithParam<Size> {};

TEST_P(RendererPropertyTest, TerminalShowsTheModelAfterEveryUpdate) {
  constexpr int Steps = 700;
  for (unsigned seed = 1; seed <= 3; ++seed) {
    Scenario scenario(seed * 7919 + static_cast<unsigned>(GetParam().cols), GetParam());
    for (int step = 0; step < Steps; ++step) {
      const std::string diff = scenario.Step();
      ASSERT_EQ(diff, "") << "seed " << seed << ", step " << step;
    }
    EXPECT_GT(scenario.scrolls(), 0) << "seed " << seed << ": no update scrolled";
  }
}

TEST_P(RendererPropertyTest, WithoutBackgroundColorEraseEveryCellIsDrawn) {
  constexpr int Steps = 400;
  for (unsigned seed = 1; seed <= 2; ++seed) {
    Scenario scenario(seed * 104729 + static_cast<unsigned>(GetParam().cols), GetParam(), false);
    for (int step = 0; step < Steps; ++step) {
      const std::string diff = scenario.Step();
      ASSERT_EQ(diff, "") << "seed " << seed << ", step " << step;
    }
    EXPECT_EQ(scenario.scrolls(), 0) << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RendererPropertyTest,
                         ::testing::Values(Size{25, 80}, Size{10, 40}, Size{24, 80}, Size{30, 100}),
                         [](const auto& info) {
                           return std::to_string(info.param.rows) + "x" +
                                  std::to_string(info.param.cols);
                         });

}  // namespace
