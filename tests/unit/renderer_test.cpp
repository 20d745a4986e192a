#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/cell_screen.h"
#include "tests/support/screen_oracle.h"
#include "tests/support/vterm_screen.h"

namespace {

using terminal::Attr;
using terminal::Cell;
using terminal::CellScreen;
using terminal::CursorShape;
using terminal::Renderer;

using Edit = std::function<void(CellScreen&)>;

constexpr Attr Grey{7, 0, false};

void Text(CellScreen& m, int row, int col, std::string_view text, Attr attr = Grey) {
  for (char ch : text) m.Set(row, col++, Cell{static_cast<std::uint8_t>(ch), attr});
}

void ShowCursor(CellScreen& m, int row, int col, CursorShape shape = CursorShape::Underline) {
  m.cursor = {row, col, true, shape};
}

// The first (full) draw of `setup`, then the bytes the next Update sends for `change` (on a
// terminal with background colour erase unless `bce` is false).
std::string BytesForChange(const Edit& setup, const Edit& change, int rows = 25, int cols = 80,
                           bool bce = true) {
  Renderer renderer;
  renderer.SetTerminalSize(rows, cols);
  renderer.SetBackgroundColorErase(bce);
  CellScreen model;
  setup(model);
  renderer.Update(model);
  change(model);
  return renderer.Update(model);
}

// Shown in failure messages so that escapes are readable.
std::string Visible(const std::string& bytes) {
  std::string out;
  for (unsigned char ch : bytes) {
    if (ch == 0x1b) {
      out += "\\e";
    } else if (ch < 0x20 || ch >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", ch);
      out += buf;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out;
}

struct ChangeCase {
  const char* name;
  Edit setup;
  Edit change;
  std::string expected;
};

// The bytes of each change, and what an independent terminal shows after the first draw and them,
// having scrolled nothing but the band the update sends first.
void ExpectChanges(const std::vector<ChangeCase>& cases, int rows = 25, int cols = 80) {
  for (const ChangeCase& c : cases) {
    const std::string got = BytesForChange(c.setup, c.change, rows, cols);
    EXPECT_EQ(Visible(got), Visible(c.expected)) << c.name;

    Renderer renderer;
    renderer.SetTerminalSize(rows, cols);
    testkit::VtermScreen term(rows, cols);
    CellScreen model;
    const int view_rows = std::min(rows, terminal::Rows);
    c.setup(model);
    term.Feed(renderer.Update(model));
    int top = testkit::FollowCursor(0, model.cursor.row, view_rows);
    c.change(model);
    EXPECT_EQ(testkit::FeedUpdate(term, renderer.Update(model)), "") << c.name;
    top = testkit::FollowCursor(top, model.cursor.row, view_rows);
    EXPECT_EQ(testkit::CompareView(model, term, top), "") << c.name;
  }
}

// A grey 'X' at row 5 col 10 with the cursor on it: the terminal's cursor is known to stand
// there after the first draw, as at a prompt.
void PromptSetup(CellScreen& m) {
  Text(m, 5, 10, "X");
  ShowCursor(m, 5, 10);
}

TEST(RendererTest, NothingChangedSendsNothing) {
  const std::vector<Edit> screens = {
      [](CellScreen&) {},
      [](CellScreen& m) {
        m.FillRows(0, 24, Attr{14, 1, false});
        Text(m, 3, 69, "at the edge", Attr{12, 4, true});
        ShowCursor(m, 24, 79, CursorShape::Block);
      },
      [](CellScreen& m) {
        Text(m, 0, 0, "rung");
        m.pending_bells = 2;
      },
  };
  for (std::size_t i = 0; i < screens.size(); ++i) {
    EXPECT_EQ(Visible(BytesForChange(screens[i], [](CellScreen&) {})), "") << "screen " << i;
  }
}

TEST(RendererTest, ACellAtTheCursorCostsOnlyItsGlyph) {
  struct GlyphCase {
    std::uint8_t code;
    std::string bytes;
  };
  const std::vector<GlyphCase> cases = {
      {'A', "A"},
      {1, "\xE2\x98\xBA"},    // U+263A
      {3, "\xE2\x99\xA5"},    // U+2665
      {7, "\xE2\x80\xA2"},    // U+2022, not BEL
      {27, "\xE2\x86\x90"},   // U+2190, not ESC
      {127, "\xE2\x8C\x82"},  // U+2302
      {176, "\xE2\x96\x91"},  // U+2591
      {219, "\xE2\x96\x88"},  // U+2588
      {0, " "},
      {255, " "},
  };
  for (const GlyphCase& c : cases) {
    // Typing: the cell under the cursor changes and the cursor moves one right.
    const std::string got = BytesForChange(PromptSetup, [&](CellScreen& m) {
      m.Set(5, 10, Cell{c.code, m.at(5, 10).attr});
      m.cursor.col = 11;
    });
    EXPECT_EQ(Visible(got), Visible(c.bytes)) << "code " << int{c.code};
  }
}

TEST(RendererTest, SgrCarriesOnlyTheChangedComponents) {
  struct AttrCase {
    Attr before, after;
    std::string expected;
  };
  const std::vector<AttrCase> cases = {
      {Grey, Grey, "Y"},
      {Grey, Attr{14, 0, false}, "\x1b[93mY"},
      {Grey, Attr{7, 1, false}, "\x1b[44mY"},
      {Grey, Attr{7, 0, true}, "\x1b[5mY"},
      {Attr{7, 0, true}, Grey, "\x1b[25mY"},
      {Grey, Attr{11, 4, false}, "\x1b[96;41mY"},
      {Attr{3, 2, false}, Attr{3, 5, false}, "\x1b[45mY"},
  };
  for (const AttrCase& c : cases) {
    const std::string got = BytesForChange(
        [&](CellScreen& m) {
          PromptSetup(m);
          m.Set(5, 10, Cell{m.at(5, 10).code, c.before});
        },
        [&](CellScreen& m) {
          m.Set(5, 10, Cell{'Y', c.after});
          m.cursor.col = 11;
        });
    EXPECT_EQ(Visible(got), Visible(c.expected)) << int{c.after.fg} << "/" << int{c.after.bg};
  }
}

TEST(RendererTest, DosColoursMapToTheirSgrNumbers) {
  const int fg_sgr[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  const int bg_sgr[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  auto redraw = [](Attr attr) {
    return BytesForChange(PromptSetup, [&](CellScreen& m) {
      m.Set(5, 10, Cell{'Y', attr});
      m.cursor.col = 11;
    });
  };
  for (int fg = 0; fg < 16; ++fg) {
    const std::string sgr = fg == 7 ? "" : "\x1b[" + std::to_string(fg_sgr[fg]) + "m";
    EXPECT_EQ(Visible(redraw(Attr{static_cast<std::uint8_t>(fg), 0, false})), Visible(sgr + "Y"))
        << "fg " << fg;
  }
  for (int bg = 0; bg < 8; ++bg) {
    const std::string sgr = bg == 0 ? "" : "\x1b[" + std::to_string(bg_sgr[bg]) + "m";
    EXPECT_EQ(Visible(redraw(Attr{7, static_cast<std::uint8_t>(bg), false})), Visible(sgr + "Y"))
        << "bg " << bg;
  }
}

TEST(RendererTest, BlanksShowOnlyTheirBackground) {
  auto blank_screen = [](CellScreen&) {};
  ExpectChanges({
      {"another fg on blanks looks the same", blank_screen,
       [](CellScreen& m) {
         m.FillRows(0, 24, Attr{14, 0, true});
       },
       ""},
      {"a blank in another bg sends only the bg", PromptSetup,
       [](CellScreen& m) {
         m.Set(5, 10, Cell{32, Attr{14, 2, true}});
         m.cursor.col = 11;
       },
       "\x1b[42m "},
      {"codes 0, 32 and 255 all look blank", blank_screen,
       [](CellScreen& m) {
         m.Set(0, 0, Cell{0, m.at(0, 0).attr});
         m.Set(0, 1, Cell{255, m.at(0, 1).attr});
       },
       ""},
  });
}

// The terminal's cursor stands at row 5 col 11 after the setup (just after the 'X').
TEST(RendererTest, CursorMovesTakeTheShortestForm) {
  struct MoveCase {
    int row, col;
    std::string expected;
  };
  const std::vector<MoveCase> cases = {
      {5, 11, "Y"},         {5, 12, " Y"},        // reprinting one blank is cheaper than ESC[C
      {5, 14, "   Y"},      {5, 15, "\x1b[4CY"},  // four blanks cost as much as the move
      {5, 40, "\x1b[29CY"}, {5, 10, "\x1b[DY"},      {5, 9, "\x1b[2DY"}, {5, 8, "\x1b[3DY"},
      {5, 7, "\x1b[4DY"},   {5, 5, "\x1b[6DY"},      {5, 0, "\rY"},      {0, 0, "\x1b[HY"},
      {7, 0, "\n\n\rY"},    {9, 40, "\x1b[10;41HY"},
  };
  for (const MoveCase& c : cases) {
    const std::string got = BytesForChange([](CellScreen& m) { Text(m, 5, 10, "X"); },
                                           [&](CellScreen& m) { Text(m, c.row, c.col, "Y"); });
    EXPECT_EQ(Visible(got), Visible(c.expected)) << c.row << "," << c.col;
  }
}

TEST(RendererTest, ReprintsUnchangedCellsOnlyInTheCurrentAttributes) {
  auto setup = [](Attr gap) {
    return [gap](CellScreen& m) {
      Text(m, 5, 10, "X");
      Text(m, 5, 12, "Z", gap);
    };
  };
  auto change = [](CellScreen& m) {
    Text(m, 5, 11, "A");
    Text(m, 5, 13, "B");
  };
  ExpectChanges({
      {"same attributes", setup(Grey), change, "\x1b[2DAZB"},
      {"other attributes", setup(Attr{14, 0, false}), change, "\x1b[2D\x1b[37mA\x1b[CB"},
  });
}

TEST(RendererTest, NeverReliesOnTheCursorAfterTheLastColumn) {
  auto edge = [](CellScreen& m) { Text(m, 5, 79, "X"); };
  ExpectChanges({
      {"next row", edge, [](CellScreen& m) { Text(m, 6, 0, "Y"); }, "\x1b[7HY"},
      {"same cell", edge, [](CellScreen& m) { Text(m, 5, 79, "Y"); }, "\x1b[6;80HY"},
  });
  // On a wider terminal column 80 is not the last one: the cursor is known after it.
  ExpectChanges({{"wide terminal", edge, [](CellScreen& m) { Text(m, 5, 79, "Y"); }, "\x1b[DY"}},
                25, 100);
}

// Rows 1 to 24 (0-23 here) of text, each its own, and a status line on row 25. The bands scrolled
// here end above row 24, so they scroll in a region and the rows below them stay.
void Window(CellScreen& m) {
  for (int r = 0; r < 24; ++r) Text(m, r, 0, "window row " + std::to_string(r));
  Text(m, 24, 0, "status line, too long to draw again for the saving of a region");
}

// The window scrolled by `by` rows with new rows in `attr`, and `text` printed on the new rows.
Edit ScrollWindow(int last, int by, Attr attr, std::vector<std::string> text = {}) {
  return [=](CellScreen& m) {
    for (int i = 0; i < by; ++i) m.ScrollUp(0, last, attr);
    for (std::size_t i = 0; i < text.size(); ++i) {
      Text(m, last - by + 1 + static_cast<int>(i), 0, text[i], attr);
    }
  };
}

TEST(RendererTest, ABandOfRowsThatMovedUpIsSentAsAScroll) {
  static constexpr Attr blue{15, 1, false};
  auto whole_screen = [](CellScreen& m) {
    for (int r = 0; r < 25; ++r) Text(m, r, 0, "console row " + std::to_string(r));
  };
  ExpectChanges({
      {"one row of the window", Window, ScrollWindow(22, 1, Grey, {"new"}),
       "\x1b[1;23r\x1b[23H\n\x1b[r\x1b[23Hnew"},
      // The cursor stands on the last row after the first draw: a line feed there scrolls.
      {"all 25 rows: no region", whole_screen, ScrollWindow(24, 1, Grey, {"new"}), "\n\rnew"},
      {"by three rows", Window, ScrollWindow(22, 3, Grey, {"a", "b", "c"}),
       "\x1b[1;23r\x1b[23H\n\n\n\x1b[r\x1b[21Ha\n\rb\n\rc"},
      {"new row in another background: the pen takes it first", Window,
       ScrollWindow(22, 1, blue, {"new"}), "\x1b[44m\x1b[1;23r\x1b[23H\n\x1b[r\x1b[23H\x1b[97mnew"},
      {"new row in two backgrounds: the commoner one first, then the rest", Window,
       [](CellScreen& m) {
         m.ScrollUp(0, 22, blue);
         for (int c = 60; c < 80; ++c) m.Set(22, c, Cell{32, Attr{7, 4, false}});
       },
       "\x1b[44m\x1b[1;23r\x1b[23H\n\x1b[r\x1b[23;61H\x1b[41m" + std::string(20, ' ')},
      {"a band inside the screen", Window, ScrollWindow(11, 2, Grey),
       "\x1b[1;12r\x1b[12H\n\n\x1b[r"},
  });
}

TEST(RendererTest, FirstDrawClearsInTheCommonestBlankColours) {
  struct FirstCase {
    const char* name;
    Edit setup;
    std::string expected;
  };
  const std::vector<FirstCase> cases = {
      {"empty", [](CellScreen&) {}, "\x1b[0m\x1b[?25l\x1b[37;40m\x1b[2J"},
      {"blue",
       [](CellScreen& m) {
         m.FillRows(0, 24, Attr{14, 1, false});
       },
       "\x1b[0m\x1b[?25l\x1b[37;44m\x1b[2J"},
      {"blue with a black top row",
       [](CellScreen& m) {
         m.FillRows(0, 24, Attr{14, 1, false});
         m.FillRows(0, 0, Grey);
         Text(m, 0, 0, "Hi", Attr{15, 0, false});
       },
       "\x1b[0m\x1b[?25l\x1b[37;44m\x1b[2J\x1b[H\x1b[97;40mHi" + std::string(78, ' ')},
      {"cursor shown", [](CellScreen& m) { ShowCursor(m, 11, 28); },
       "\x1b[0m\x1b[37;40m\x1b[2J\x1b[12;29H\x1b[4 q\x1b[?25h"},
  };
  for (const FirstCase& c : cases) {
    Renderer renderer;
    CellScreen model;
    c.setup(model);
    EXPECT_EQ(Visible(renderer.Update(model)), Visible(c.expected)) << c.name;
  }
}

TEST(RendererTest, NoControlByteFromTheDataReachesTheTerminal) {
  CellScreen model;
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const int n = r * 80 + c;
      model.Set(r, c,
                Cell{static_cast<std::uint8_t>(n % 256),
                     Attr{static_cast<std::uint8_t>(n % 16), static_cast<std::uint8_t>(n / 16 % 8),
                          n % 3 == 0}});
    }
  }
  Renderer renderer;
  std::string bytes = renderer.Update(model);
  // What remains after removing the renderer's own CSI sequences and CRs must be text.
  bytes = std::regex_replace(bytes, std::regex("\x1b\\[[0-9;?]*[ ]?[@-~]"), "");
  for (unsigned char ch : bytes) {
    ASSERT_TRUE((ch >= 0x20 && ch != 0x7f) || ch == '\r') << "raw byte " << int{ch};
  }
}

TEST(RendererTest, SendsOneBelPerPendingBell) {
  Renderer renderer;
  CellScreen model;
  renderer.Update(model);
  model.pending_bells = 3;
  EXPECT_EQ(renderer.Update(model), "\a\a\a");
  EXPECT_EQ(model.pending_bells, 0);
  EXPECT_EQ(renderer.Update(model), "");
}

TEST(RendererTest, CursorVisibilityAndShape) {
  using terminal::Cursor;
  const Cursor hidden_u{0, 0, false, CursorShape::Underline};
  const Cursor hidden_b{0, 0, false, CursorShape::Block};
  const Cursor shown_u{0, 0, true, CursorShape::Underline};
  const Cursor shown_b{0, 0, true, CursorShape::Block};
  struct ShapeCase {
    const char* name;
    std::vector<Cursor> steps;          // the first one is drawn in full
    std::vector<std::string> expected;  // bytes of each later step
  };
  const std::vector<ShapeCase> cases = {
      // Nothing drawn yet has put the cursor anywhere known.
      {"show", {hidden_u, shown_u}, {"\x1b[H\x1b[4 q\x1b[?25h"}},
      {"block while shown", {shown_u, shown_b}, {"\x1b[2 q"}},
      {"hide", {shown_u, hidden_u}, {"\x1b[?25l"}},
      {"shape waits while hidden",
       {shown_u, hidden_b, shown_b},
       {"\x1b[?25l", "\x1b[2 q\x1b[?25h"}},
      {"shape kept while hidden", {shown_b, hidden_b, shown_b}, {"\x1b[?25l", "\x1b[?25h"}},
      {"shown cursor follows",
       {shown_u, Cursor{3, 4, true, CursorShape::Underline}},
       {"\x1b[4;5H"}},
      {"hidden cursor stays", {hidden_u, Cursor{3, 4, false, CursorShape::Underline}}, {""}},
  };
  for (const ShapeCase& c : cases) {
    Renderer renderer;
    CellScreen model;
    model.cursor = c.steps[0];
    renderer.Update(model);
    for (std::size_t i = 1; i < c.steps.size(); ++i) {
      model.cursor = c.steps[i];
      EXPECT_EQ(Visible(renderer.Update(model)), Visible(c.expected[i - 1]))
          << c.name << " step " << i;
    }
  }
}

TEST(RendererTest, FinishResetsAndLeavesTheCursorAtTheModelCursor) {
  struct FinishCase {
    const char* name;
    Edit setup;
    Edit change;
    std::string expected;
    int rows = 25, cols = 80;
  };
  const std::vector<FinishCase> cases = {
      {"hidden cursor",
       [](CellScreen& m) {
         m.cursor = {3, 4, false, CursorShape::Block};
       },
       [](CellScreen&) {}, "\x1b[0m\x1b[4;5H\x1b[?25h\x1b[0 q"},
      {"shown cursor", [](CellScreen& m) { ShowCursor(m, 3, 4); }, [](CellScreen&) {},
       "\x1b[0m\x1b[?25h\x1b[0 q"},
      {"pending change", [](CellScreen& m) { ShowCursor(m, 3, 4); },
       [](CellScreen& m) {
         Text(m, 3, 4, "Y");
         m.cursor.col = 5;
       },
       "Y\x1b[0m\x1b[?25h\x1b[0 q"},
      {"clamped to a small view",
       [](CellScreen& m) {
         m.cursor = {20, 70, false};
       },
       [](CellScreen&) {}, "\x1b[0m\x1b[10;40H\x1b[?25h\x1b[0 q", 10, 40},
  };
  for (const FinishCase& c : cases) {
    Renderer renderer;
    renderer.SetTerminalSize(c.rows, c.cols);
    CellScreen model;
    c.setup(model);
    renderer.Update(model);
    c.change(model);
    EXPECT_EQ(Visible(renderer.Finish(model)), Visible(c.expected)) << c.name;
    // The picture is given up: the next Update draws everything again.
    EXPECT_NE(renderer.Update(model).find("\x1b[2J"), std::string::npos) << c.name;
  }
}

TEST(RendererTest, ResizeAndInvalidateRedrawInFull) {
  Renderer renderer;
  CellScreen model;
  Text(model, 2, 2, "kept");
  renderer.Update(model);
  renderer.SetTerminalSize(25, 80);
  EXPECT_EQ(renderer.Update(model), "") << "same size is no change";
  const std::vector<std::function<void()>> invalidators = {
      [&] { renderer.SetTerminalSize(24, 80); },
      [&] { renderer.SetTerminalSize(24, 100); },
      [&] { renderer.Invalidate(); },
  };
  for (std::size_t i = 0; i < invalidators.size(); ++i) {
    invalidators[i]();
    const std::string bytes = renderer.Update(model);
    EXPECT_NE(bytes.find("\x1b[2J"), std::string::npos) << i;
    EXPECT_NE(bytes.find("kept"), std::string::npos) << i;
  }
}

TEST(RendererTest, SmallTerminalViewFollowsTheCursorRow) {
  Renderer renderer;
  renderer.SetTerminalSize(10, 40);
  testkit::VtermScreen term(10, 40);
  CellScreen model;
  for (int r = 0; r < 25; ++r) {
    model.Set(r, 0, Cell{static_cast<std::uint8_t>('A' + r), model.at(r, 0).attr});
    model.Set(r, 39, Cell{'|', model.at(r, 39).attr});
    model.Set(r, 40, Cell{'#', model.at(r, 40).attr});  // beyond the view: must never show up
  }
  struct Step {
    int cursor_row, top;
  };
  // Inside the view the offset is kept; outside it scrolls just enough.
  const std::vector<Step> steps = {{0, 0}, {9, 0},   {12, 3},  {10, 3},  {3, 3},
                                   {2, 2}, {24, 15}, {15, 15}, {14, 14}, {0, 0}};
  for (const Step& s : steps) {
    ShowCursor(model, s.cursor_row, 70);
    term.Feed(renderer.Update(model));
    for (int r = 0; r < 10; ++r) {
      EXPECT_EQ(term.Cell(r, 0).ch, static_cast<char32_t>('A' + s.top + r))
          << "cursor row " << s.cursor_row << ", terminal row " << r;
      EXPECT_EQ(term.Cell(r, 39).ch, U'|') << "cursor row " << s.cursor_row;
    }
    EXPECT_EQ(term.cursor_row(), s.cursor_row - s.top);
    EXPECT_EQ(term.cursor_col(), 39) << "column clamped to the last one";
    // What the restore of the signal paths is told: the terminal's cursor, not the model's.
    EXPECT_EQ(renderer.cursor_on_terminal().row, term.cursor_row());
    EXPECT_EQ(renderer.cursor_on_terminal().col, term.cursor_col());
  }
  // The view stays put while the cursor moves up inside it; Finish leaves the cursor there too.
  ShowCursor(model, 12, 5);
  term.Feed(renderer.Update(model));
  model.cursor = {8, 5, false};
  term.Feed(renderer.Finish(model));
  EXPECT_EQ(term.cursor_row(), 5);
  EXPECT_EQ(renderer.cursor_on_terminal().row, 5);
  EXPECT_EQ(renderer.cursor_on_terminal().col, 5);
}

// A start menu as the programs draw it: two title rows in light cyan, four menu rows in white,
// indented with blanks, the cursor at the prompt: 172 printable characters, and the leading
// blanks must cost nothing (249 bytes when written).
TEST(RendererTest, StartMenuFirstDrawStaysWithinBudget) {
  CellScreen model;
  const Attr title{11, 0, false};
  const Attr menu{15, 0, false};
  Text(model, 3, 17, "Q U E S T I O N   B A N K   E D I T O R   v 1.0", title);
  Text(model, 4, 17, "Keeps the trivia questions of the door in order", title);
  Text(model, 7, 22, "1  Edit questions in the bank", menu);
  Text(model, 8, 22, "2  Make a printable list", menu);
  Text(model, 9, 22, "3  Quit the editor", menu);
  Text(model, 10, 22, "Pick:", menu);
  ShowCursor(model, 10, 27);
  Renderer renderer;
  const std::string bytes = renderer.Update(model);
  EXPECT_LE(bytes.size(), 250u) << Visible(bytes);
}

// The terminal's cursor stands at row 5 col 11 after the setup (just after the 'X'); a move to
// another row goes up or down from there (down by line feeds for up to three rows), with CR, CUF
// or CUB, when that is shorter than CUP (on a tie, CUP, and the CSI before line feeds).
TEST(RendererTest, CursorMovesUpAndDownWhenThatIsShorter) {
  struct MoveCase {
    int row, col;
    std::string expected;
  };
  const std::vector<MoveCase> cases = {
      {6, 11, "\nY"},      {4, 11, "\x1b[AY"},    {7, 11, "\n\nY"},       {8, 11, "\n\n\nY"},
      {9, 11, "\x1b[4BY"}, {15, 11, "\x1b[10BY"}, {6, 12, "\n\x1b[CY"},   {6, 10, "\n\x1b[DY"},
      {6, 0, "\n\rY"},     {6, 9, "\n\x1b[2DY"},  {3, 14, "\x1b[4;15HY"}, {6, 70, "\n\x1b[59CY"},
      {1, 11, "\x1b[4AY"}, {0, 11, "\x1b[5AY"},
  };
  for (const MoveCase& c : cases) {
    const std::string got = BytesForChange([](CellScreen& m) { Text(m, 5, 10, "X"); },
                                           [&](CellScreen& m) { Text(m, c.row, c.col, "Y"); });
    EXPECT_EQ(Visible(got), Visible(c.expected)) << c.row << "," << c.col;
  }
}

TEST(RendererTest, ErasesToTheEndOfTheScreenWhenRowsBelowGoBlank) {
  // An answer typed at a prompt on row 5 and text below, then the answer and everything below it
  // blanked with the cursor back at the prompt: one erase from the cursor.
  auto answered = [](CellScreen& m) {
    Text(m, 2, 0, "question");
    Text(m, 5, 0, "again (Y/N)? Y");
    Text(m, 7, 2, "more below");
    Text(m, 9, 0, "and more");
    ShowCursor(m, 5, 13);
  };
  auto blanked_below = [](Attr attr) {
    return [attr](CellScreen& m) {
      for (int c = 13; c < 80; ++c) m.Set(5, c, Cell{32, attr});
      m.FillRows(6, 24, attr);
      ShowCursor(m, 5, 13);
    };
  };
  ExpectChanges({
      {"from the cursor", answered, blanked_below(Grey), "\x1b[J"},
      {"in another background: the erase takes it", answered, blanked_below(Attr{7, 1, false}),
       "\x1b[44m\x1b[J"},
      // The cursor shows in the colour of the blank under it: the erase takes that foreground,
      // and the blank needs no drawing of its own.
      {"in another foreground, under the cursor", answered, blanked_below(Attr{15, 0, false}),
       "\x1b[97m\x1b[J"},
      // The rows above it changed as well: they are drawn first.
      {"after a change above", answered,
       [](CellScreen& m) {
         Text(m, 2, 0, "QUESTION");
         m.Set(5, 13, Cell{32, Grey});
         m.FillRows(6, 24, Grey);
       },
       "\x1b[3HQUESTION\x1b[6;14H\x1b[J"},
      // One row to blank, with text below: its blanks are sent.
      {"one row only", answered,
       [](CellScreen& m) {
         m.FillRows(7, 7, Grey);
         ShowCursor(m, 5, 13);
       },
       "\x1b[8;3H          \x1b[6;14H"},
  });
}

TEST(RendererTest, AScreenDrawnAnewIsErasedWholeWhenThatIsShorter) {
  auto question = [](CellScreen& m) {
    for (int r = 2; r < 20; ++r) Text(m, r, 3, "line " + std::to_string(r) + " of the question");
  };
  ExpectChanges({
      // The erase leaves the cursor where it is; the pen's colours serve.
      {"a menu over a question", question,
       [](CellScreen& m) {
         m.FillRows(0, 24, Grey);
         Text(m, 3, 25, "MENU");
       },
       "\x1b[2J\x1b[4;26HMENU"},
      // The rows that are the same in both stay; the others are painted or erased.
      {"half the rows kept", question,
       [](CellScreen& m) {
         m.FillRows(0, 24, Grey);
         for (int r = 2; r < 20; ++r) {
           if (r % 2 == 0) Text(m, r, 3, "line " + std::to_string(r) + " of the question");
         }
       },
       [] {
         // Each row left blank loses its line of text; below the last line kept, one erase.
         std::string bytes;
         for (int r = 3; r < 19; r += 2) {
           bytes += "\x1b[" + std::to_string(r + 1) + ";4H" + std::string(r < 10 ? 22 : 23, ' ');
         }
         return bytes + "\x1b[20;4H\x1b[J";
       }()},
  });
}

// The model scrolled rows 1 to 24 (0-23 here) with row 25 blank: the whole screen scrolls, with
// no region, and row 25 comes up blank as the new rows. The cursor stands on row 24 after the
// first draw: line feeds take it to row 25, in its column, and scroll there.
TEST(RendererTest, ABandAtTheTopScrollsTheWholeScreenWhenTheRowsBelowFollow) {
  auto window = [](CellScreen& m) {
    for (int r = 0; r < 24; ++r) Text(m, r, 0, "window row " + std::to_string(r));
  };
  ExpectChanges({
      {"by three rows", window, ScrollWindow(23, 3, Grey), "\n\n\n\n"},
      {"by three rows, new text", window, ScrollWindow(23, 3, Grey, {"a", "b", "c"}),
       "\n\n\n\n\x1b[22Ha\n\rb\n\rc"},
  });
}

// Without background colour erase an erased or scrolled-in cell would show the terminal's own
// background: nothing is erased and nothing scrolled, every blank is sent as a blank. With it the
// same changes erase and scroll (so each case is one where it matters).
TEST(RendererTest, WithoutBackgroundColorEraseEveryBlankIsSent) {
  static constexpr Attr blue{15, 1, false};
  struct BlankCase {
    const char* name;
    Edit setup, change;
    int rows = 25, cols = 80;
  };
  auto nothing = [](CellScreen&) {};
  auto blue_screen = [](CellScreen& m) {
    m.FillRows(0, 24, blue);
    Text(m, 3, 10, "title", Attr{14, 1, false});
  };
  const std::vector<BlankCase> cases = {
      {"the first draw", nothing, blue_screen},
      {"a row's end blanked", [](CellScreen& m) { Text(m, 3, 0, std::string(80, 'X')); },
       [](CellScreen& m) {
         for (int c = 10; c < 80; ++c) m.Set(3, c, Cell{32, blue});
       }},
      {"a window scrolled", Window, ScrollWindow(23, 3, blue, {"new"})},
      {"the screen cleared and drawn again",
       [](CellScreen& m) {
         for (int r = 2; r < 20; ++r) Text(m, r, 3, "line " + std::to_string(r));
       },
       [](CellScreen& m) {
         m.FillRows(0, 24, Grey);
         Text(m, 3, 25, "MENU");
       }},
      {"everything below a row blanked",
       [](CellScreen& m) {
         for (int r = 5; r < 25; ++r) Text(m, r, 0, "row " + std::to_string(r));
       },
       [](CellScreen& m) { m.FillRows(5, 24, blue); }},
      {"a small view following the cursor",
       [](CellScreen& m) {
         for (int r = 0; r < 25; ++r) Text(m, r, 0, std::string(30, static_cast<char>('A' + r)));
         m.cursor.row = 9;
       },
       [](CellScreen& m) { m.cursor.row = 10; }, 10, 40},
  };
  const std::regex erase_or_region("\x1b\\[[0-9]*[JKr]|\x1b\\[[0-9]+;[0-9]+r");
  for (const BlankCase& c : cases) {
    for (const bool bce : {true, false}) {
      Renderer renderer;
      renderer.SetTerminalSize(c.rows, c.cols);
      renderer.SetBackgroundColorErase(bce);
      testkit::VtermScreen term(c.rows, c.cols);
      CellScreen model;
      const int view_rows = std::min(c.rows, terminal::Rows);
      c.setup(model);
      std::string bytes = renderer.Update(model);
      term.Feed(bytes);
      int top = testkit::FollowCursor(0, model.cursor.row, view_rows);
      c.change(model);
      const std::string change = renderer.Update(model);
      term.Feed(change);
      top = testkit::FollowCursor(top, model.cursor.row, view_rows);
      bytes += change;
      const std::string name = std::string(c.name) + (bce ? ", bce" : ", no bce");
      EXPECT_EQ(testkit::CompareView(model, term, top), "") << name;
      // The first draw's SGR 0 and erase are taken out: the erase is needed with bce alone.
      const bool erased =
          std::regex_search(bytes.substr(4), erase_or_region) || term.scroll_count() > 0;
      EXPECT_EQ(erased, bce) << name << ": " << Visible(bytes);
      if (bce) continue;
      for (int r = 0; r < view_rows; ++r) {
        for (int col = 0; col < std::min(c.cols, terminal::Cols); ++col) {
          EXPECT_NE(term.Cell(r, col).ch, 0U)
              << name << ": cell " << r << "," << col << " was never drawn";
        }
      }
    }
  }
}

// A terminal larger than the view is erased at a full redraw for what lies outside it, with or
// without background colour erase; within the view every cell is drawn.
TEST(RendererTest, WithoutBackgroundColorEraseOnlyTheOutsideOfTheViewIsErased) {
  struct SizeCase {
    int rows, cols;
    bool erased;
  };
  for (const SizeCase& c : {SizeCase{25, 80, false}, SizeCase{30, 100, true},
                            SizeCase{25, 100, true}, SizeCase{10, 40, false}}) {
    Renderer renderer;
    renderer.SetTerminalSize(c.rows, c.cols);
    renderer.SetBackgroundColorErase(false);
    testkit::VtermScreen term(c.rows, c.cols);
    CellScreen model;
    Text(model, 2, 5, "kept");
    const std::string bytes = renderer.Update(model);
    term.Feed(bytes);
    EXPECT_EQ(bytes.find("\x1b[2J") != std::string::npos, c.erased) << c.rows << "x" << c.cols;
    EXPECT_EQ(testkit::CompareView(model, term, 0), "") << c.rows << "x" << c.cols;
    for (int r = 0; r < std::min(c.rows, terminal::Rows); ++r) {
      for (int col = 0; col < std::min(c.cols, terminal::Cols); ++col) {
        ASSERT_NE(term.Cell(r, col).ch, 0U) << c.rows << "x" << c.cols << " " << r << "," << col;
      }
    }
  }
}

TEST(RendererTest, ChangingBackgroundColorEraseRedrawsInFull) {
  Renderer renderer;
  CellScreen model;
  Text(model, 2, 2, "kept");
  renderer.Update(model);
  renderer.SetBackgroundColorErase(true);
  EXPECT_EQ(renderer.Update(model), "") << "the same is no change";
  renderer.SetBackgroundColorErase(false);
  const std::string bytes = renderer.Update(model);
  // Every cell again, blanks included: the view's 2000 cells and no erase.
  EXPECT_NE(bytes.find("kept"), std::string::npos);
  EXPECT_GE(bytes.size(), 2000U);
  EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
}

// The model tells the renderer which rows changed since it last looked; a renderer that did not
// take that account (another one took it, or it is given another model) looks at every row.
TEST(RendererTest, ARendererThatDidNotTakeTheLastChangesLooksAtEveryRow) {
  struct OtherCase {
    const char* name;
    // Row 3 changes, then the account is taken away from the renderer, then row 5 changes;
    // returns the model the renderer is given next.
    std::function<CellScreen&(CellScreen& model, CellScreen& other)> interfere;
  };
  const std::vector<OtherCase> cases = {
      {"another renderer took the changes",
       [](CellScreen& m, CellScreen&) -> CellScreen& {
         Text(m, 3, 0, "three");
         Renderer().Update(m);
         Text(m, 5, 0, "five");
         return m;
       }},
      {"a copy of the model",
       [](CellScreen& m, CellScreen& other) -> CellScreen& {
         Text(m, 3, 0, "three");
         other = m;
         Renderer().Update(other);
         Text(other, 5, 0, "five");
         return other;
       }},
      {"a model copied from another",
       [](CellScreen& m, CellScreen&) -> CellScreen& {
         CellScreen source = m;
         Text(source, 3, 0, "three");
         Renderer().Update(source);
         m = source;
         Renderer().Update(m);
         Text(m, 5, 0, "five");
         return m;
       }},
  };
  for (const OtherCase& c : cases) {
    Renderer renderer;
    testkit::VtermScreen term(25, 80);
    CellScreen model;
    CellScreen other;
    Text(model, 1, 0, "one");
    term.Feed(renderer.Update(model));
    CellScreen& next = c.interfere(model, other);
    term.Feed(renderer.Update(next));
    EXPECT_EQ(testkit::CompareView(next, term, 0), "") << c.name;
  }
}

}  // namespace
