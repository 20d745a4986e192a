// The editor console on the cell model: the text window, the column-81 state, printing, the
// line entry and the refusal of lines that cannot be taken.
#include "bankedit/console/editor_console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "bankedit/errors/errors.h"
#include "bankedit/errors/file_errors.h"
#include "bankedit/screens/editor.h"
#include "common/cp437.h"
#include "common/file_system.h"
#include "terminal/renderer.h"
#include "tests/support/bankedit_screens.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vterm_screen.h"

namespace {

using bankedit::EditorConsole;
using terminal::Attr;
using testkit::ScriptedHost;

std::string Padded(std::string_view text) {
  std::string row(text);
  row.resize(80, ' ');
  return row;
}

class EditorConsoleTest : public ::testing::Test {
 protected:
  ScriptedHost host;
  EditorConsole console{host};
  const terminal::Cell& CellAt(int row, int col) { return host.screen().at(row - 1, col - 1); }
};

TEST_F(EditorConsoleTest, EightyCharacterLineFillsOneRowExactly) {
  console.ClearScreen();
  console.PrintLine(std::string(80, 'a'));
  console.PrintLine("next");
  EXPECT_EQ(host.Row(1), std::string(80, 'a'));
  EXPECT_EQ(host.Row(2), Padded("next"));
  console.PrintLine(std::string(81, 'b'));
  EXPECT_EQ(host.Row(3), std::string(80, 'b'));
  EXPECT_EQ(host.Row(4), Padded("b"));
  EXPECT_EQ(console.row(), 5);
}

TEST_F(EditorConsoleTest, WritingColumnEightyLeavesTheColumn81State) {
  console.ClearScreen();
  console.Locate(3, 78);
  console.Write("xyz");
  EXPECT_EQ(console.row(), 3);
  EXPECT_EQ(console.col(), 81);
  EXPECT_EQ(host.screen().cursor.col, 80);  // the model's one cursor holds the state itself
  // The terminal shows it in column 80.
  terminal::Renderer renderer;
  renderer.SetTerminalSize(25, 80);
  testkit::VtermScreen term(25, 80);
  host.screen().cursor.visible = true;
  term.Feed(renderer.Update(host.screen()));
  EXPECT_EQ(term.cursor_row(), 2);
  EXPECT_EQ(term.cursor_col(), 79);
  console.Write("w");
  EXPECT_EQ(CellAt(4, 1).code, 'w');
}

TEST_F(EditorConsoleTest, PrintLineStartsANewRowWhenTheTextDoesNotFit) {
  console.ClearScreen();
  console.Write(std::string(70, '-'));
  console.PrintLine("0123456789");  // room is 11: fits
  EXPECT_EQ(host.Row(1), std::string(70, '-') + "0123456789");
  console.Write(std::string(70, '-'));
  console.PrintLine("0123456789A");  // room is 10: moves down first
  EXPECT_EQ(host.Row(2), Padded(std::string(70, '-')));
  EXPECT_EQ(host.Row(3), Padded("0123456789A"));
}

TEST_F(EditorConsoleTest, ScrollingMovesRowsOneTo24AndLeavesRow25) {
  console.SetColor(7, 0);
  console.ClearScreen();
  console.Locate(25, 1);
  console.Write("legend");
  console.Locate(1, 1);
  for (int i = 1; i <= 24; ++i) console.PrintLine("line " + std::to_string(i));
  console.SetColor(14, 1);
  console.PrintLine("after");
  EXPECT_EQ(host.Row(1), Padded("line 3"));
  EXPECT_EQ(host.Row(23), Padded("after"));
  EXPECT_EQ(host.Row(24), Padded(""));
  EXPECT_EQ(CellAt(24, 1).attr, (Attr{14, 1, false}));  // the new row is in the current colour
  EXPECT_EQ(host.Row(25), Padded("legend"));
  EXPECT_EQ(console.row(), 24);
}

TEST_F(EditorConsoleTest, NewLineFromRow25ScrollsTheWindowAndStaysOutOfRow25) {
  console.ClearScreen();
  console.Locate(25, 5);
  console.Write("x");
  console.NewLine();
  EXPECT_EQ(console.row(), 24);
  EXPECT_EQ(CellAt(25, 5).code, 'x');
}

TEST_F(EditorConsoleTest, ColoursBlinkAndHighBackgrounds) {
  console.SetColor(27, 9);
  console.Write("A");
  EXPECT_EQ(CellAt(1, 1).attr, (Attr{11, 1, true}));
  console.SetColor(7, 1);
  console.ClearScreen();
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(CellAt(r, 80).attr.bg, 1) << r;
}

// The colours at the edges of their ranges, and just past them. Foregrounds 0 to 15 are
// themselves and 16 to 31 the same colours blinking; backgrounds 0 to 7 are themselves and 8 to
// 15 show as 0 to 7. Each accepted colour is what a written character and the blanks of a
// cleared screen get; a foreground outside 0 to 31 or a background outside 0 to 15 is an illegal
// function call.
TEST(EditorConsoleColours, TheEdgesOfEachRangeAndJustPastThem) {
  struct Case {
    int fg, bg;
    bool accepted;
    Attr shown = {};  // when accepted
  };
  const Case cases[] = {
      {0, 0, true, {0, 0, false}},
      {7, 7, true, {7, 7, false}},
      {8, 8, true, {8, 0, false}},
      {15, 15, true, {15, 7, false}},
      {15, 8, true, {15, 0, false}},
      {16, 0, true, {0, 0, true}},
      {16, 7, true, {0, 7, true}},
      {17, 9, true, {1, 1, true}},
      {23, 14, true, {7, 6, true}},
      {24, 1, true, {8, 1, true}},
      {31, 15, true, {15, 7, true}},
      {-1, 0, false},
      {32, 0, false},
      {0, -1, false},
      {0, 16, false},
      {31, 16, false},
      {32, 15, false},
      {-1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fg) + " on " + std::to_string(c.bg));
    ScriptedHost host;
    EditorConsole console(host);
    if (!c.accepted) {
      try {
        console.SetColor(c.fg, c.bg);
        ADD_FAILURE() << "accepted";
      } catch (const bankedit::FatalErrorRaised& error) {
        EXPECT_EQ(error.code, bankedit::ErrorCode::IllegalFunctionCall);
      }
      continue;
    }
    console.SetColor(c.fg, c.bg);
    console.ClearScreen();
    console.Write("A");
    EXPECT_EQ(host.screen().at(0, 0).attr, c.shown) << "the character written";
    for (int row = 0; row < terminal::Rows; ++row) {
      EXPECT_EQ(host.screen().at(row, terminal::Cols - 1).attr.bg, c.shown.bg) << "row " << row + 1;
    }
  }
}

TEST_F(EditorConsoleTest, OutOfRangeColoursAndPositionsAreIllegalFunctionCalls) {
  struct Case {
    int a, b;
    bool color;
  };
  for (Case c : {Case{32, 0, true}, Case{-1, 0, true}, Case{0, 16, true}, Case{0, 25, false},
                 Case{0, 1, false}, Case{26, 1, false}, Case{1, 81, false}, Case{1, 0, false}}) {
    try {
      if (c.color) {
        console.SetColor(c.a, c.b);
      } else {
        console.Locate(c.a, c.b);
      }
      ADD_FAILURE() << c.a << "," << c.b << " was accepted";
    } catch (const bankedit::FatalErrorRaised& error) {
      EXPECT_EQ(error.code, bankedit::ErrorCode::IllegalFunctionCall);
    }
  }
  console.Locate(25, 80);  // row 25 is allowed while the legend is off
  EXPECT_EQ(console.row(), 25);
}

TEST_F(EditorConsoleTest, ControlCodesActInsteadOfShowing) {
  console.ClearScreen();
  console.Write("ab\tc");
  EXPECT_EQ(CellAt(1, 9).code, 'c');
  console.Write(std::string(1, '\x07'));
  EXPECT_EQ(host.screen().pending_bells, 1);
  console.Write("\rd\ne");
  EXPECT_EQ(CellAt(2, 1).code, 'd');
  EXPECT_EQ(CellAt(3, 1).code, 'e');
  console.Write(
      "\x1c\x1c"
      "f\x1e"
      "g\x1d\x1d"
      "h\x1f"
      "i");
  EXPECT_EQ(CellAt(3, 4).code, 'f');
  EXPECT_EQ(CellAt(2, 5).code, 'g');
  EXPECT_EQ(CellAt(2, 4).code, 'h');
  EXPECT_EQ(CellAt(3, 5).code, 'i');
  console.Write("\x0bj");
  EXPECT_EQ(CellAt(1, 1).code, 'j');
  console.Write(std::string("\x00\x1b\xff", 3));
  EXPECT_EQ(CellAt(1, 2).code, 0);
  EXPECT_EQ(CellAt(1, 3).code, 27);
  EXPECT_EQ(CellAt(1, 4).code, 255);
  console.Write("\x0c");
  EXPECT_EQ(host.Row(1), Padded(""));
}

// Codes 28 to 31 move one cell and stop at the borders of rows 1 to 24; the column-81 state and
// row 25 stay where they are.
TEST_F(EditorConsoleTest, CursorCodesStopAtTheWindowBorders) {
  struct Case {
    const char* name;
    int row, col;  // where the cursor is put (column 81: column 80 written)
    char code;
    int want_row, want_col;
  };
  const Case cases[] = {
      {"right", 3, 5, '\x1c', 3, 6},
      {"right at column 80", 3, 80, '\x1c', 3, 80},
      {"right in the column-81 state", 3, 81, '\x1c', 3, 81},
      {"left", 3, 5, '\x1d', 3, 4},
      {"left at column 1", 3, 1, '\x1d', 3, 1},
      {"up", 3, 5, '\x1e', 2, 5},
      {"up on row 1", 1, 5, '\x1e', 1, 5},
      {"down", 3, 5, '\x1f', 4, 5},
      {"down on row 24", 24, 5, '\x1f', 24, 5},
      {"down on row 25", 25, 5, '\x1f', 25, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.ClearScreen();
    if (c.col == 81) {
      console.Locate(c.row, 80);
      console.Write("x");
    } else {
      console.Locate(c.row, c.col);
    }
    console.Write(std::string(1, c.code));
    EXPECT_EQ(console.row(), c.want_row);
    EXPECT_EQ(console.col(), c.want_col);
  }
}

TEST_F(EditorConsoleTest, TabAtColumn73FillsToTheEndOfTheRow) {
  console.ClearScreen();
  console.Locate(1, 73);
  console.Write("\t");
  EXPECT_EQ(console.col(), 81);
}

TEST_F(EditorConsoleTest, TypedLineIsEchoedAndTaken) {
  console.ClearScreen();
  host.keys().Type("  hello  \r");
  EXPECT_EQ(console.InputText("NAME", true), "hello");
  EXPECT_EQ(host.Row(1), Padded("NAME?   hello"));
  EXPECT_EQ(console.row(), 2);
  EXPECT_EQ(console.col(), 1);
  EXPECT_FALSE(host.screen().cursor.visible);
}

TEST_F(EditorConsoleTest, RefusedLineGetsAnEmptyRowRedoFromStartAndThePromptAgain) {
  console.ClearScreen();
  host.keys().Type("3,4\r3\r");
  EXPECT_EQ(console.InputText("==>", true), "3");
  EXPECT_EQ(host.Row(1), Padded("==>? 3,4"));
  EXPECT_EQ(host.Row(2), Padded(""));
  EXPECT_EQ(host.Row(3), Padded("Redo from start"));
  EXPECT_EQ(host.Row(4), Padded("==>? 3"));
}

TEST_F(EditorConsoleTest, NumberErrorsShowTheirMessageBeforeRedoFromStart) {
  struct Case {
    const char* typed;
    const char* message;
  };
  for (Case c : {Case{"7.5%", "Type mismatch"}, Case{"1E400", "Overflow"}}) {
    console.ClearScreen();
    host.keys().Type(std::string(c.typed) + "\r7%\r");
    EXPECT_EQ(console.InputNumber("N ", false), 7.0f);
    EXPECT_EQ(host.Row(1), Padded(std::string("N ") + c.typed));
    EXPECT_EQ(host.Row(2), Padded(""));
    EXPECT_EQ(host.Row(3), Padded(c.message));
    EXPECT_EQ(host.Row(4), Padded("Redo from start"));
    EXPECT_EQ(host.Row(5), Padded("N 7%"));
  }
}

TEST_F(EditorConsoleTest, LineHolds255CharactersAndTheNextRingsTheBell) {
  console.ClearScreen();
  for (int i = 0; i < 255; ++i) {
    host.keys().Type("x");
    host.keys().Wait();
  }
  host.keys().Type("y\r");
  EXPECT_EQ(console.InputText("", false), std::string(255, 'x'));
  EXPECT_EQ(host.screen().pending_bells, 1);
}

TEST_F(EditorConsoleTest, TypedAheadGroupThatDoesNotFitIsRefusedWhole) {
  console.ClearScreen();
  host.keys().Type(std::string(250, 'x'));  // arrives in groups of 16: the last group is 10
  host.keys().Wait();
  host.keys().Type("abcdef");  // one group of six: would make 256
  host.keys().Wait();
  host.keys().Type("abcde\r");  // fits exactly
  EXPECT_EQ(console.InputText("", false), std::string(250, 'x') + "abcde");
  EXPECT_EQ(host.screen().pending_bells, 1);
}

// A burst of characters typed ahead is cut into groups of 16 from its start, each taken whole or
// refused whole with the bell: near the limit of 255, where the cuts fall decides which of the
// burst's characters the line keeps.
TEST(EditorConsoleTypeAhead, ABurstGoesInGroupsOfSixteenEachTakenOrRefusedWhole) {
  struct Case {
    const char* name;
    std::size_t typed_before;  // 'x's already on the line
    std::size_t burst;         // characters typed ahead in one go
    std::size_t kept_from;     // the burst's characters the line keeps: from this one,
    std::size_t kept;          // this many
    int bells;                 // one for each group refused
  };
  const Case cases[] = {
      {"256 on an empty line: the 16th group would make 256", 0, 256, 0, 240, 1},
      {"17 after 239: one group fills the line, the 17th is refused", 239, 17, 0, 16, 1},
      {"32 after 224: the second group would make 256", 224, 32, 0, 16, 1},
      {"16 after 239: one group, taken whole", 239, 16, 0, 16, 0},
      {"21 after 250: the first group is refused, the remaining 5 fit", 250, 21, 16, 5, 1},
  };
  // Letters and digits, so that the characters kept tell which groups were taken.
  const std::string_view Alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string burst;
    for (std::size_t i = 0; i < c.burst; ++i) burst += Alphabet[i % Alphabet.size()];
    ScriptedHost host;
    EditorConsole console(host);
    console.ClearScreen();
    const std::string before(c.typed_before, 'x');
    if (!before.empty()) {
      host.keys().Type(before);
      host.keys().Wait();
    }
    host.keys().Type(burst);
    host.keys().Wait();
    host.keys().Type("\r");
    EXPECT_EQ(console.InputText("", false), before + burst.substr(c.kept_from, c.kept));
    EXPECT_EQ(host.screen().pending_bells, c.bells);
  }
}

TEST_F(EditorConsoleTest, BackspaceDeletesAndBlanksTheScreen) {
  console.ClearScreen();
  host.keys().Type("\babc\b\bd\r");
  EXPECT_EQ(console.InputText("> ", false), "ad");
  EXPECT_EQ(host.Row(1), Padded("> ad"));
}

TEST_F(EditorConsoleTest, Code127IsTypedAndTheBackspaceKeyDeletes) {
  console.ClearScreen();
  host.keys().Type(
      "a\x7f"
      "b");
  host.keys().Push(terminal::Key{terminal::KeyKind::Backspace});
  host.keys().Type("\r");
  EXPECT_EQ(console.InputText("> ", false), "a\x7f");
  EXPECT_EQ(host.Row(1), Padded("> a\x7f"));
}

TEST_F(EditorConsoleTest, LineRunsOntoTheNextRowAndScrollsAtTheBottom) {
  console.ClearScreen();
  console.Locate(24, 1);
  host.keys().Type(std::string(78, 'a') + "bcd\r");
  EXPECT_EQ(console.InputText("> ", false), std::string(78, 'a') + "bcd");
  EXPECT_EQ(host.Row(22), "> " + std::string(78, 'a'));
  EXPECT_EQ(host.Row(23), Padded("bcd"));
  EXPECT_EQ(console.row(), 24);
}

TEST_F(EditorConsoleTest, PromptEndingInColumn80PutsTheCursorOnTheNextRow) {
  console.ClearScreen();
  host.keys().Wait();
  host.keys().Type("\r");
  EXPECT_EQ(console.InputText(std::string(80, 'p'), false), "");
  // Enter pressed in column 1 of row 2 leaves row 2 empty.
  EXPECT_EQ(console.row(), 3);
}

TEST_F(EditorConsoleTest, CursorIsVisibleOnlyWhileTheLineWaits) {
  console.ClearScreen();
  console.Locate(5, 10);
  host.keys().Type("ab");
  host.keys().Wait();
  host.keys().Type("\r");
  EXPECT_EQ(console.InputText("> ", false), "ab");
  EXPECT_FALSE(host.screen().cursor.visible);
  console.WaitForAnyKey();
  // The line's two waits (before "a", after the group "ab"), then the key wait.
  const std::vector<terminal::Cursor>& seen = host.keys().cursors_at_waits();
  ASSERT_EQ(seen.size(), 3u);
  const terminal::CursorShape underline = terminal::CursorShape::Underline;
  EXPECT_EQ(seen[0], (terminal::Cursor{4, 11, true, underline}));  // just after "> "
  EXPECT_EQ(seen[1], (terminal::Cursor{4, 13, true, underline}));  // after "ab", waiting
  // The key wait after a report shows no cursor.
  EXPECT_FALSE(seen[2].visible);
  EXPECT_EQ(seen[2].row, 6);
}

TEST_F(EditorConsoleTest, CursorIsHiddenAtWaitsOfALineThatIsNotShown) {
  ScriptedHost redirected(false, false);
  EditorConsole quiet(redirected);
  redirected.keys().Type("a");
  redirected.keys().Wait();
  redirected.keys().Type("\r");
  EXPECT_EQ(quiet.InputText("", false), "a");
  ASSERT_EQ(redirected.keys().cursors_at_waits().size(), 2u);
  for (const terminal::Cursor& cursor : redirected.keys().cursors_at_waits()) {
    EXPECT_FALSE(cursor.visible);
  }
}

TEST_F(EditorConsoleTest, BreakWritesItsMarkAfterTheTypedTextAndDiscardsTypeAhead) {
  console.ClearScreen();
  host.keys().Type("abc");
  host.keys().Push(terminal::CharKey(3));
  host.keys().Type("zzz");
  EXPECT_THROW(console.InputText("==>", true), bankedit::BreakRaised);
  EXPECT_EQ(host.Row(1), Padded("==>? abc*Break*"));
  EXPECT_EQ(host.keys().discards(), 1);
}

TEST_F(EditorConsoleTest, BreakSignalActsAsTheBreakKey) {
  console.ClearScreen();
  host.keys().Push(terminal::Key{terminal::KeyKind::Break});
  EXPECT_THROW(console.InputText(std::string(80, 'p'), false), bankedit::BreakRaised);
  EXPECT_EQ(host.Row(2), Padded("*Break*"));
}

TEST_F(EditorConsoleTest, CtrlTShowsTheLegendUntilSwitchedAgainAcrossClearScreen) {
  EXPECT_EQ(testkit::LegendRow().substr(64, 10), "9       10");
  console.SetColor(14, 1);
  console.ClearScreen();
  host.keys().Type("ab");
  host.keys().Wait();
  host.keys().Type("\x14");
  host.keys().Wait();
  host.keys().Type("\r");
  EXPECT_EQ(console.InputText("> ", false), "ab");
  EXPECT_EQ(host.Row(25), testkit::LegendRow());
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(CellAt(25, col).attr, (Attr{14, 1, false})) << col;
  // The cursor did not move for it: it waited after "ab" twice.
  const std::vector<terminal::Cursor>& seen = host.keys().cursors_at_waits();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].col, seen[2].col);
  EXPECT_EQ(seen[2].row, 0);

  // ClearScreen draws it again, in the colour of the moment; Locate refuses row 25.
  console.SetColor(7, 4);
  console.ClearScreen();
  EXPECT_EQ(host.Row(25), testkit::LegendRow());
  EXPECT_EQ(CellAt(25, 1).attr, (Attr{7, 4, false}));
  EXPECT_EQ(CellAt(25, 80).attr, (Attr{7, 4, false}));
  EXPECT_TRUE(console.writer().legend_on());
  try {
    console.Locate(25, 1);
    ADD_FAILURE() << "row 25 was accepted while the legend is on";
  } catch (const bankedit::FatalErrorRaised& error) {
    EXPECT_EQ(error.code, bankedit::ErrorCode::IllegalFunctionCall);
  }
  console.Locate(24, 1);  // the window is still open to it

  // A second Ctrl-T blanks row 25.
  console.Locate(3, 5);
  host.keys().Type("\x14\r");
  EXPECT_EQ(console.InputText("", false), "");
  EXPECT_EQ(host.Row(25), Padded(""));
  EXPECT_FALSE(console.writer().legend_on());
  console.Locate(25, 1);
  EXPECT_EQ(console.row(), 25);
}

TEST_F(EditorConsoleTest, CursorIsABlockInInsertModeAndAnUnderlineOtherwise) {
  console.ClearScreen();
  host.keys().Type("ab");
  host.keys().Wait();
  host.keys().Push(terminal::Key{terminal::KeyKind::Insert});
  host.keys().Wait();
  host.keys().Push(terminal::Key{terminal::KeyKind::Left});
  host.keys().Wait();
  host.keys().Type("\x12\r");  // Ctrl-R
  EXPECT_EQ(console.InputText("", false), "ab");
  const terminal::CursorShape want[] = {
      terminal::CursorShape::Underline, terminal::CursorShape::Underline,  // before and after "ab"
      terminal::CursorShape::Block,                                        // after Ins
      terminal::CursorShape::Underline,                                    // Left turned it off
      terminal::CursorShape::Block,                                        // after Ctrl-R
  };
  const std::vector<terminal::Cursor>& seen = host.keys().cursors_at_waits();
  ASSERT_EQ(seen.size(), std::size(want));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_TRUE(seen[i].visible) << i;
    EXPECT_EQ(seen[i].shape, want[i]) << i;
  }
}

// The echo follows the line as the keys change it: inserted characters move the rest right,
// deletions blank the cells left over, across the rows a long line takes.
TEST_F(EditorConsoleTest, EchoIsRedrawnFromTheEditingPosition) {
  using terminal::Key;
  using terminal::KeyKind;
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::string line;
    std::string row1;
    std::string row2;
  };
  auto typed = [](std::string_view text) {
    std::vector<Key> keys;
    for (unsigned char c : text) keys.push_back(terminal::CharKey(c));
    return keys;
  };
  auto plus = [](std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::string long_text = std::string(76, 'a') + "bcdef";  // 2 + 81: onto row 2
  const Case cases[] = {
      {"insert at the start moves the rest right",
       plus(typed("abc"), {Key{KeyKind::Home}, Key{KeyKind::Insert}, terminal::CharKey('X')}),
       "Xabc", "> Xabc", ""},
      {"Del blanks the last cell", plus(typed("abc"), {Key{KeyKind::Home}, Key{KeyKind::Delete}}),
       "bc", "> bc", ""},
      {"Esc blanks a line over two rows", plus(typed(long_text), {terminal::CharKey(27)}), "", "> ",
       ""},
      {"insert moves characters onto the next row",
       plus(typed(long_text), {Key{KeyKind::Home}, Key{KeyKind::Insert}, terminal::CharKey('Z')}),
       "Z" + long_text, "> Z" + std::string(76, 'a') + "b", "cdef"},
      {"Ctrl-E on the first row blanks the second",
       plus(typed(long_text), {Key{KeyKind::Home}, terminal::CharKey(5)}), "", "> ", ""},
      {"Enter in the middle takes the whole line", plus(typed("abc"), {Key{KeyKind::Home}}), "abc",
       "> abc", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.ClearScreen();
    for (const Key& key : c.keys) {
      host.keys().Push(key);
      host.keys().Wait();
    }
    host.keys().Type("\r");
    EXPECT_EQ(console.InputText("> ", false), c.line);
    EXPECT_EQ(host.Row(1), Padded(c.row1));
    EXPECT_EQ(host.Row(2), Padded(c.row2));
  }
}

// The editing position just after column 80 shows the cursor in column 1 of the next row, however
// it got there.
TEST_F(EditorConsoleTest, PositionAfterColumn80ShowsTheCursorOnTheNextRow) {
  console.ClearScreen();
  host.keys().Type(std::string(80, 'x'));  // 78 fill row 1 after the prompt; 2 on row 2
  host.keys().Wait();
  host.keys().Push(terminal::Key{terminal::KeyKind::Left});
  host.keys().Wait();
  host.keys().Push(terminal::Key{terminal::KeyKind::Left});
  host.keys().Wait();
  host.keys().Push(terminal::Key{terminal::KeyKind::Left});
  host.keys().Wait();
  host.keys().Type("\r");
  EXPECT_EQ(console.InputText("> ", false), std::string(80, 'x'));
  const std::vector<terminal::Cursor>& seen = host.keys().cursors_at_waits();
  ASSERT_GE(seen.size(), 4u);
  const terminal::Cursor* last = &seen[seen.size() - 4];  // after the 80 characters, then Lefts
  EXPECT_EQ(last[0], (terminal::Cursor{1, 2, true, terminal::CursorShape::Underline}));
  EXPECT_EQ(last[1], (terminal::Cursor{1, 1, true, terminal::CursorShape::Underline}));
  EXPECT_EQ(last[2], (terminal::Cursor{1, 0, true, terminal::CursorShape::Underline}));
  EXPECT_EQ(last[3], (terminal::Cursor{0, 79, true, terminal::CursorShape::Underline}));
}

TEST(EditorConsoleRedirected, StdoutGetsPromptsLinesAndMessagesWithCrLf) {
  ScriptedHost host(true, false);
  EditorConsole console(host);
  host.keys().Type("x,y\rok\r");
  EXPECT_EQ(console.InputText("Q", true), "ok");
  console.PrintLine("done");
  EXPECT_EQ(host.stdout_text(), "Q? x,y\r\n\r\nRedo from start\r\nQ? ok\r\ndone\r\n");
  // The screen shows only the echo of the typed characters.
  EXPECT_EQ(host.Row(1), Padded("x,y"));
}

// The transcript is UTF-8 text: each code printed (a field of the bank) or typed (a line's echo)
// is its code page 437 glyph, the codes that act on the screen included; the only control bytes
// are the CR LF line ends.
TEST(EditorConsoleRedirected, StdoutGetsEveryCodeAsItsGlyph) {
  struct Case {
    const char* name;
    std::string printed;  // by PrintLine
    std::string typed;    // a line typed at a prompt, before its Enter
    std::string transcript;
  };
  const Case cases[] = {
      {"plain ASCII", "A field, 100%", "ok", "A field, 100%\r\nok\r\n"},
      {"a title, mouse tracking and bracketed paste", "\x1b]2;PWNED\x07\x1b[?1000h\x1b[?2004h", "",
       "\u2190]2;PWNED\u2022\u2190[?1000h\u2190[?2004h\r\n\r\n"},
      {"the codes that act on the screen", std::string("\x07\x08\x09\x0a\x0b\x0c\x0d", 7), "",
       "\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\r\n\r\n"},
      {"the cursor codes", "\x1c\x1d\x1e\x1f", "", "\u221F\u2194\u25B2\u25BC\r\n\r\n"},
      {"0 a blank, 255 a no-break space", std::string("a\0\0b\xff", 5), "", "a  b\u00A0\r\n\r\n"},
      {"code page 437 letters and lines", "CAF\x82 \xc4\xb3\xdb\x7f", "",
       "CAF\u00E9 \u2500\u2502\u2588\u2302\r\n\r\n"},
      {"typed Ctrl codes, 127 and high codes", "", "\x01\x04\x1a\x7f\x82\xff",
       "\r\n\u263A\u2666\u2192\u2302\u00E9\u00A0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHost host(false, false);
    EditorConsole console(host);
    console.PrintLine(c.printed);
    host.keys().Type(c.typed + "\r");
    EXPECT_EQ(console.InputText("", false), c.typed);
    EXPECT_EQ(host.stdout_text(), c.transcript);
  }
}

// Every code 0-255 in one printed line: valid UTF-8 with no control character but the line end,
// each character naming its code again (0 a blank).
TEST(EditorConsoleRedirected, NoCodeReachesStdoutAsAControlByte) {
  std::string all;
  for (int code = 0; code <= 255; ++code) all += static_cast<char>(code);
  ScriptedHost host(true, false);
  EditorConsole console(host);
  console.PrintLine(all);
  const std::string& out = host.stdout_text();
  ASSERT_TRUE(out.ends_with("\r\n"));
  const common::Utf8Text text = common::DecodeUtf8(out.substr(0, out.size() - 2));
  ASSERT_TRUE(text.valid);
  ASSERT_EQ(text.chars.size(), all.size());
  for (int code = 0; code <= 255; ++code) {
    const char32_t ch = text.chars[static_cast<std::size_t>(code)];
    EXPECT_FALSE(ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) << "code " << code;
    EXPECT_EQ(common::Cp437CodeOfGlyph(ch), code == 0 ? 32 : code) << "code " << code;
  }
}

TEST(EditorConsoleRedirected, InputFromStdinEndsWithInputPastEndOfFile) {
  ScriptedHost host(false, true);
  EditorConsole console(host);
  host.keys().Type("first\r");
  EXPECT_EQ(console.InputText("? ", false), "first");
  try {
    console.InputText("? ", false);
    ADD_FAILURE() << "no error at the end of input";
  } catch (const bankedit::FatalErrorRaised& error) {
    EXPECT_EQ(error.code, bankedit::ErrorCode::InputPastEndOfFile);
  }
}

}  // namespace

namespace {

TEST(EditorConsoleRedirected, BothStreamsRedirectedLeaveTheScreenAlone) {
  ScriptedHost host(false, false);
  EditorConsole console(host);
  console.ClearScreen();
  console.Locate(24, 1);
  host.keys().Type(std::string(200, 'x') + "\r");
  EXPECT_EQ(console.InputText("", false), std::string(200, 'x'));
  EXPECT_EQ(host.stdout_text(), std::string(200, 'x') + "\r\n");
  EXPECT_EQ(console.row(), 24);
  EXPECT_EQ(host.screen().cursor.row, 23);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(host.Row(row), std::string(80, ' ')) << row;
}

}  // namespace

namespace {

using bankedit::ErrorCode;

// A redirected standard output that fails ends the program through the fatal report, its
// errno turned into the error by the one mapping.
TEST(EditorConsoleStdoutFailure, AFailedWriteIsFatalAtThePrintsCallSite) {
  struct Case {
    int err;
    ErrorCode code;
  };
  for (Case c : {Case{ENOSPC, ErrorCode::DiskFull}, Case{EPIPE, ErrorCode::DeviceFault}}) {
    SCOPED_TRACE(c.err);
    ASSERT_EQ(bankedit::ErrorForStdoutErrno(c.err), c.code);
    ScriptedHost host(true, false);
    EditorConsole console(host);
    host.FailStdout(c.err);
    const int line = __LINE__ + 2;
    try {
      console.PrintLine("lost");
      ADD_FAILURE() << "the write was taken";
    } catch (const bankedit::FatalErrorRaised& error) {
      EXPECT_EQ(error.code, c.code);
      EXPECT_EQ(error.where.line(), static_cast<unsigned>(line));
    }
    EXPECT_EQ(console.writer().stdout_error(), c.err);
  }
}

// A prompt's writes to standard output (the prompt, the typed line after Enter) fail at once,
// located where the prompt is called.
TEST(EditorConsoleStdoutFailure, EveryWriteOfAPromptIsChecked) {
  struct Case {
    const char* name;
    const char* typed_before;  // taken while standard output still works
    const char* typed_after;   // typed after it breaks
  };
  for (Case c : {Case{"the prompt", "", "ok\r"}, Case{"the typed line", "ok", "\r"}}) {
    SCOPED_TRACE(c.name);
    ScriptedHost host(true, false);
    EditorConsole console(host);
    if (*c.typed_before == '\0') host.FailStdout(EPIPE);
    host.keys().Type(c.typed_before);
    host.keys().Then([&host] { host.FailStdout(EPIPE); });
    host.keys().Type(c.typed_after);
    const int line = __LINE__ + 2;
    try {
      console.InputText("Q", true);
      ADD_FAILURE() << "the line was taken";
    } catch (const bankedit::FatalErrorRaised& error) {
      EXPECT_EQ(error.code, ErrorCode::DeviceFault);
      EXPECT_EQ(error.where.line(), static_cast<unsigned>(line));
    }
  }
}

class StdoutFailureRun : public ::testing::Test {
 protected:
  int Run() { return bankedit::RunEditor(host_, common::PosixFileSystem(), host_.stderr_sink()); }

  testkit::InTempDir in_dir_;
  ScriptedHost host_{true, false};
};

TEST_F(StdoutFailureRun, ConfirmationEchoedToABrokenOutputWritesNoFile) {
  host_.keys().Type("2\ry");
  host_.keys().Then([this] { host_.FailStdout(EPIPE); });
  host_.keys().Type("\r");
  EXPECT_EQ(Run(), 25);
  EXPECT_EQ(testkit::FatalReportInText(host_.stderr_text()), "Device fault");
  EXPECT_FALSE(std::filesystem::exists("QUESTION.DAT"));
  // What was written before the failure stays; nothing after it.
  EXPECT_EQ(host_.stdout_text().substr(host_.stdout_text().size() - 7), "(Y/N)? ");
  EXPECT_EQ(host_.pauses(), 0);
}

TEST_F(StdoutFailureRun, AFullOutputFromTheStartIsDiskFull) {
  host_.FailStdout(ENOSPC);
  host_.keys().Type("2\ry\r");
  EXPECT_EQ(Run(), 61);
  EXPECT_EQ(testkit::FatalReportInText(host_.stderr_text()), "Disk full");
  EXPECT_EQ(host_.stdout_text(), "");
  EXPECT_FALSE(std::filesystem::exists("QUESTION.DAT"));
}

TEST_F(StdoutFailureRun, BreakMarkToABrokenOutputIsTheFatalReport) {
  host_.keys().Type("12");
  host_.keys().Then([this] { host_.FailStdout(EIO); });
  host_.keys().Push(terminal::CharKey(3));
  EXPECT_EQ(Run(), 25);
  EXPECT_EQ(testkit::FatalReportInText(host_.stderr_text()), "Device fault");
  EXPECT_EQ(host_.stdout_text().find("*Break*"), std::string::npos);
}

TEST_F(StdoutFailureRun, AWorkingOutputKeepsTheReportAndLeavesStandardErrorEmpty) {
  std::filesystem::create_directory("QUESTION.DAT");
  host_.keys().Type("2\ry\r");
  EXPECT_EQ(Run(), 75);
  EXPECT_NE(host_.stdout_text().find("Path/File access error in module BANKEDIT"),
            std::string::npos);
  EXPECT_EQ(host_.stderr_text(), "");
}

}  // namespace
