// What bankedit sends to a real pty: the view on terminals of other sizes and after resizes, how
// few bytes an update costs, and that every drawn cell carries explicit palette colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace testkit {
namespace {

// The start menu from model row `top` on, with `typed` as the answer so far.
testing::AssertionResult WaitForMenu(PtySession& s, int top, const std::string& typed = "") {
  return WaitForScreen(s, Typing(StartMenuScreen, typed), top);
}

// A full redraw after `from` in the bytes received, and then the menu as expected.
testing::AssertionResult WaitForRedraw(PtySession& s, size_t from, std::string_view drawn, int top,
                                       const std::string& typed) {
  return s.WaitFor(
      [&](const PtySession& p) {
        return p.Raw().find(drawn, from) != std::string::npos &&
               TerminalShows(p, Typing(StartMenuScreen, typed), top);
      },
      "a redraw from model row " + std::to_string(top));
}

// Every cell of the view carries a palette colour: DOS foregrounds 0-15, backgrounds 0-7.
testing::AssertionResult AllCellsInPaletteColours(const PtySession& s) {
  for (int r = 1; r <= std::min(s.rows(), 25); ++r) {
    for (int c = 1; c <= std::min(s.cols(), 80); ++c) {
      const ScreenCell cell = s.Cell(r, c);
      if (cell.fg < 0 || cell.fg > 15 || cell.bg < 0 || cell.bg > 7) {
        return testing::AssertionFailure()
               << "cell " << r << "," << c << " fg " << cell.fg << " bg " << cell.bg << "\n"
               << s.ScreenDump();
      }
    }
  }
  return testing::AssertionSuccess();
}

struct StartSize {
  int rows, cols;
  int top;  // model row on the terminal's first row: the prompt row must be in view
};

void PrintTo(const StartSize& s, std::ostream* os) {
  *os << s.rows << "x" << s.cols;
}

class TerminalSizes : public testing::TestWithParam<StartSize> {};

TEST_P(TerminalSizes, MenuIsDrawnAtTheTopLeftAndTypingWorks) {
  const StartSize size = GetParam();
  TempDir dir;
  PtyOptions options;
  options.rows = size.rows;
  options.cols = size.cols;
  PtySession s(Bankedit(dir), options);
  ASSERT_TRUE(WaitForMenu(s, size.top));
  EXPECT_TRUE(AllCellsInPaletteColours(s));
  for (int r = 26; r <= s.rows(); ++r) {
    for (int c = 1; c <= s.cols(); ++c) EXPECT_FALSE(s.Cell(r, c).written) << r << "," << c;
  }
  s.Send("3");
  ASSERT_TRUE(WaitForMenu(s, size.top, "3"));
  s.Send("\r");
  EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(0)) << s.ScreenDump();
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalSizes,
                         testing::Values(StartSize{25, 80, 1}, StartSize{20, 60, 1},
                                         StartSize{30, 100, 1}, StartSize{10, 40, 2},
                                         StartSize{11, 80, 1}),
                         [](const auto& info) {
                           return std::to_string(info.param.rows) + "x" +
                                  std::to_string(info.param.cols);
                         });

TEST(TerminalResize, ViewFollowsTheSizeAndEachResizeRedrawsIt) {
  TempDir dir;
  PtyOptions options;
  options.rows = 30;  // the kernel sends no SIGWINCH for a "resize" to the same size
  options.cols = 100;
  PtySession s(Bankedit(dir), options);
  ASSERT_TRUE(WaitForMenu(s, 1));

  size_t from = s.Raw().size();
  s.Resize(25, 80);
  ASSERT_TRUE(WaitForRedraw(s, from, StartMenuTitle, 1, ""));

  from = s.Raw().size();
  s.Resize(10, 40);
  ASSERT_TRUE(WaitForRedraw(s, from, StartPromptWords, 2, ""));
  EXPECT_TRUE(AllCellsInPaletteColours(s));

  s.Send("x");
  ASSERT_TRUE(WaitForMenu(s, 2, "x"));

  from = s.Raw().size();
  s.Resize(25, 80);
  ASSERT_TRUE(WaitForRedraw(s, from, StartMenuTitle, 1, "x"));
  EXPECT_TRUE(AllCellsInPaletteColours(s));

  s.Send(
      "\x7f"
      "3\r");
  EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(0)) << s.ScreenDump();
}

// Byte counts of the renderer's updates (not times): a typed character costs about one byte, and
// a menu cleared and drawn again the same costs a small part of the first draw.
TEST(TerminalOutputSize, UpdatesSendOnlyWhatChanged) {
  TempDir dir;
  PtySession s(Bankedit(dir));
  ASSERT_TRUE(WaitForMenu(s, 1));
  const size_t first_draw = s.Raw().size();

  s.Send("1");
  ASSERT_TRUE(WaitForMenu(s, 1, "1"));
  const size_t after_one = s.Raw().size();
  s.Send("x");
  ASSERT_TRUE(WaitForMenu(s, 1, "1x"));
  const size_t after_two = s.Raw().size();
  // The second count also takes in anything the first character's update sent late.
  EXPECT_LE(after_one - first_draw, 4U);
  EXPECT_LE(after_two - after_one, 4U);

  s.Send("\r");  // refused: the menu is cleared and drawn again, only the answer goes
  ASSERT_TRUE(WaitForMenu(s, 1));
  const size_t redraw = s.Raw().size() - after_two;
  EXPECT_LT(redraw * 8, first_draw) << "redraw " << redraw << " bytes, first draw " << first_draw;

  s.Send("3\r");
  EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(0)) << s.ScreenDump();
}

// Through the start menu, the list maker's warning and its refusal, to the end of the program.
TEST(TerminalOutputModes, NoKeypadModeAndExplicitColoursOnEveryScreen) {
  TempDir dir;
  PtySession s(Bankedit(dir));
  ASSERT_TRUE(WaitForMenu(s, 1));
  EXPECT_TRUE(AllCellsInPaletteColours(s));
  ASSERT_TRUE(OpenListMaker(s));
  EXPECT_TRUE(AllCellsInPaletteColours(s));
  s.Send("n\r");
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0)) << s.ScreenDump();
  EXPECT_TRUE(s.WaitForScreenContains(Words(ProgramAborted, ProgramAborted.rows.front().row),
                                      milliseconds(0)));
  EXPECT_TRUE(AllCellsInPaletteColours(s));

  const std::string& raw = s.Raw();
  EXPECT_EQ(raw.find("\x1b[?1h"), std::string::npos);
  EXPECT_EQ(raw.find("\x1b="), std::string::npos);
}

}  // namespace
}  // namespace testkit
