// The editor console on the cell model: the text window, the column-81 state, printing, the
// line entry and the refusal of lines that cannot be taken.
#include "bankedit/editor_console.h"

#include <gtest/gtest.h>

#include <string>

#include "bankedit/errors.h"
#include "tests/support/scripted_host.h"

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
  EXPECT_EQ(host.screen().cursor.col, 79);  // shown in column 80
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

TEST_F(EditorConsoleTest, BackspaceDeletesAndBlanksTheScreen) {
  console.ClearScreen();
  host.keys().Type("\babc\b\bd\r");
  EXPECT_EQ(console.InputText("> ", false), "ad");
  EXPECT_EQ(host.Row(1), Padded("> ad"));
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
  EXPECT_FALSE(host.screen().cursor.visible);
  // The scripted source ends after "ab": the wait for the next key sees the cursor visible.
  host.keys().Type("ab");
  try {
    console.InputText("> ", false);
  } catch (const bankedit::FatalErrorRaised& error) {
    EXPECT_EQ(error.code, bankedit::ErrorCode::InputPastEndOfFile);
  }
  EXPECT_EQ(host.screen().cursor.row, 0);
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
