// The setup console on a scripted host: the screen model after text mode, colours, prints and
// typed lines; wrapping and the 25-row scroll; the break key; the run error report.
#include "doorsetup/setup_console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "doorsetup/run_location.h"
#include "tests/support/scripted_host.h"

namespace {

using doorsetup::BreakRaised;
using doorsetup::SetupConsole;
using terminal::Attr;
using terminal::CharKey;
using terminal::Key;
using terminal::KeyKind;

// An all-blank row becomes the empty string: find_last_not_of then returns npos, and npos + 1
// wraps to 0, so everything is erased. Leading spaces stay, so a text's starting column still
// counts in a comparison.
std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// Takes rows and columns counted from 1, while the host's screen counts from 0; hence the + 1 on
// each side. A cursor stored as {0, 0} is expected as 1, 1.
void ExpectCursor(testkit::ScriptedHost& host, int row, int col) {
  EXPECT_EQ(host.screen().cursor.row + 1, row);
  EXPECT_EQ(host.screen().cursor.col + 1, col);
}

// Uses the same 1-based positions as ExpectCursor. Direct calls to screen().at() in the tests are
// 0-based, so at(24, 79) there is row 25, column 80 here.
Attr AttrAt(testkit::ScriptedHost& host, int row, int col) {
  return host.screen().at(row - 1, col - 1).attr;
}

TEST(SetupConsole, TextModeClearsInLightGreyOnBlack) {
  testkit::ScriptedHost host;
  // A coloured, blinking cell and a visible block cursor away from the corner are set up first, so
  // the checks below cannot pass on a screen that was blank to begin with.
  host.screen().Set(5, 5, terminal::Cell{'x', Attr{14, 3, true}});
  host.screen().cursor = {10, 10, true, terminal::CursorShape::Block};
  SetupConsole console(host);
  console.SetTextMode();
  for (int row = 0; row < terminal::Rows; ++row) {
    for (int col = 0; col < terminal::Cols; ++col) {
      ASSERT_EQ(host.screen().at(row, col), (terminal::Cell{' ', Attr{7, 0, false}}));
    }
  }
  ExpectCursor(host, 1, 1);
  EXPECT_FALSE(host.screen().cursor.visible);
}

TEST(SetupConsole, StartsWithTheColourUnderTheCursorWithoutBlink) {
  testkit::ScriptedHost host;
  host.screen().cursor.row = 3;
  host.screen().cursor.col = 4;
  // Only the attribute changes; the cell keeps its character. This must come before the console is
  // built, and SetTextMode is not called here because it would put 7 on 0 in place of this colour.
  // The 0-based cell (3, 4) is row 4, column 5 in the checks.
  host.screen().Set(3, 4, terminal::Cell{host.screen().at(3, 4).code, Attr{11, 1, true}});
  SetupConsole console(host);
  console.PrintText("a");
  EXPECT_EQ(AttrAt(host, 4, 5), (Attr{11, 1, false}));
  // The foreground alone changes; the background is left as it is.
  console.SetTextColor(14);
  console.PrintText("b");
  EXPECT_EQ(AttrAt(host, 4, 6), (Attr{14, 1, false}));
}

TEST(SetupConsole, ClearScreenUsesTheCurrentColour) {
  testkit::ScriptedHost host;
  SetupConsole console(host);
  console.SetTextMode();
  console.PrintText("junk");
  console.SetTextColor(5);
  console.ClearScreen();
  EXPECT_EQ(host.screen().at(0, 0), (terminal::Cell{' ', Attr{5, 0, false}}));
  // The opposite corner, row 25 and column 80, shows that the fill covers the whole screen and not
  // just the part that held text.
  EXPECT_EQ(host.screen().at(24, 79), (terminal::Cell{' ', Attr{5, 0, false}}));
  ExpectCursor(host, 1, 1);
}

TEST(SetupConsole, PrintsAtTheCursorInTheCurrentColour) {
  testkit::ScriptedHost host;
  SetupConsole console(host);
  console.SetTextMode();
  console.SetTextColor(14);
  console.PrintText("Name: ");
  ExpectCursor(host, 1, 7);
  console.SetTextColor(15);
  // A control code and a byte above 127 each take one cell and are stored as they are; neither is
  // acted on or dropped.
  console.PrintLine("\x01\xdb");
  ExpectCursor(host, 2, 1);
  EXPECT_EQ(Trimmed(host.Row(1)), "Name: \x01\xdb");
  EXPECT_EQ(AttrAt(host, 1, 1).fg, 14);
  EXPECT_EQ(AttrAt(host, 1, 7).fg, 15);
  EXPECT_EQ(AttrAt(host, 1, 8).fg, 15);
}

TEST(SetupConsole, WrapsAfterColumnEighty) {
  testkit::ScriptedHost host;
  SetupConsole console(host);
  console.SetTextMode();
  console.PrintText(std::string(80, 'a'));
  // The 80th character moves the cursor to column 1 of the next row at once.
  ExpectCursor(host, 2, 1);
  console.PrintText("bcd");
  EXPECT_EQ(host.Row(1), std::string(80, 'a'));
  EXPECT_EQ(Trimmed(host.Row(2)), "bcd");
  ExpectCursor(host, 2, 4);
}

TEST(SetupConsole, AllTwentyFiveRowsScrollWithTheNewRowInTheCurrentColour) {
  testkit::ScriptedHost host;
  SetupConsole console(host);
  console.SetTextMode();
  for (int line = 1; line <= 25; ++line) console.PrintLine("line " + std::to_string(line));
  // The line end of row 25 scrolled: row 1 is gone, row 25 is new.
  EXPECT_EQ(Trimmed(host.Row(1)), "line 2");
  EXPECT_EQ(Trimmed(host.Row(24)), "line 25");
  EXPECT_EQ(Trimmed(host.Row(25)), "");
  ExpectCursor(host, 25, 1);
  console.SetTextColor(3);
  console.PrintText(std::string(80, 'z'));  // a full row 25 scrolls too
  EXPECT_EQ(Trimmed(host.Row(1)), "line 3");
  EXPECT_EQ(host.Row(24), std::string(80, 'z'));
  ExpectCursor(host, 25, 1);
  for (int col = 1; col <= 80; ++col) {
    ASSERT_EQ(host.screen().at(24, col - 1), (terminal::Cell{' ', Attr{3, 0, false}})) << col;
  }
  EXPECT_EQ(AttrAt(host, 23, 1).fg, 7);  // the rows moved up keep their colours
}

TEST(SetupConsole, TypedLineIsShownWrapsAndScrolls) {
  testkit::ScriptedHost host;
  host.keys().Type(std::string(85, 'q') + "\r");
  SetupConsole console(host);
  console.SetTextMode();
  // Twenty-four empty lines take the cursor from row 1 to row 25 without a scroll, so both scrolls
  // counted below come from the typed line.
  for (int line = 1; line < 25; ++line) console.PrintLine("");
  console.PrintText("Answer: ");
  std::string answer;
  console.ReadLine(answer);
  EXPECT_EQ(answer, std::string(85, 'q'));
  // 8 + 85 characters from row 25: one scroll when the row filled, one for Enter.
  EXPECT_EQ(host.Row(23), "Answer: " + std::string(72, 'q'));
  // The prompt leaves room for 72 of the 85 characters on its row, and the other 13 go on to the
  // next.
  EXPECT_EQ(Trimmed(host.Row(24)), std::string(13, 'q'));
  EXPECT_EQ(Trimmed(host.Row(25)), "");
  ExpectCursor(host, 25, 1);
}

TEST(SetupConsole, BackspaceStopsAtColumnOneAfterAWrap) {
  testkit::ScriptedHost host;
  // With 78 dots printed, "a" and "b" fill columns 79 and 80, and "c" and "d" land on row 2. Two
  // backspaces remove "d" and "c". The third backspace and the Esc find the cursor at column 1 and
  // cannot go back to row 1, so "ab" stays in the answer.
  host.keys().Type("abcd\b\b\b\x1b\r");
  SetupConsole console(host);
  console.SetTextMode();
  console.PrintText(std::string(78, '.'));
  std::string answer;
  console.ReadLine(answer);
  EXPECT_EQ(answer, "ab");
  EXPECT_EQ(host.Row(1), std::string(78, '.') + "ab");
  EXPECT_EQ(Trimmed(host.Row(2)), "");
  // Enter is pressed on row 2, where the cursor stayed after the wrap, so the next line is row 3.
  ExpectCursor(host, 3, 1);
}

TEST(SetupConsole, LinesKeepTheBufferForRecall) {
  testkit::ScriptedHost host;
  // The key \x06 brings back the previous line from the current position on. Alone it gives all of
  // "My Board"; after a typed "X" it gives the rest from the second character, "y Board". The
  // three strings are separate and start empty, so the recalled text has to come from the console.
  host.keys().Type("My Board\r\x06\rX\x06\r");
  SetupConsole console(host);
  console.SetTextMode();
  std::string first, second, third;
  console.ReadLine(first);
  console.ReadLine(second);
  console.ReadLine(third);
  EXPECT_EQ(first, "My Board");
  EXPECT_EQ(second, "My Board");
  EXPECT_EQ(third, "Xy Board");
  // Recalled characters are shown on the screen just as typed ones are.
  EXPECT_EQ(Trimmed(host.Row(2)), "My Board");
}

TEST(SetupConsole, AnswerIsCutAt126Characters) {
  testkit::ScriptedHost host;
  host.keys().Type(std::string(130, 'k') + "\r");
  SetupConsole console(host);
  console.SetTextMode();
  std::string answer;
  console.ReadLine(answer);
  EXPECT_EQ(answer, std::string(doorsetup::MaxInputLength, 'k'));
  // 126 characters are 80 on row 1 and 46 on row 2, so the four keys beyond the limit are not
  // shown either.
  EXPECT_EQ(Trimmed(host.Row(2)), std::string(46, 'k'));
}

TEST(SetupConsole, CursorShowsOnlyWhileTheLineEditorWaits) {
  testkit::ScriptedHost host;
  // One wait comes before the "a" and one before Enter, so the cursor is recorded both on an empty
  // line and after a shown character.
  host.keys().Wait();
  host.keys().Type("a");
  host.keys().Wait();
  host.keys().Type("\r");
  SetupConsole console(host);
  console.SetTextMode();
  console.PrintText("? ");
  EXPECT_FALSE(host.screen().cursor.visible);
  std::string answer;
  console.ReadLine(answer);
  const auto& waits = host.keyboard_keys().cursors_at_waits();
  // Stops the test here if the count is wrong, since waits[0] and waits[1] are read below.
  ASSERT_EQ(waits.size(), 2u);
  for (const terminal::Cursor& cursor : waits) {
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.shape, terminal::CursorShape::Underline);
  }
  // These columns count from 0: the two characters of the prompt leave the cursor at 2, and the
  // shown "a" moves it to 3.
  EXPECT_EQ(waits[0].col, 2);
  EXPECT_EQ(waits[1].col, 3);
  EXPECT_FALSE(host.screen().cursor.visible);
}

TEST(SetupConsole, CtrlCIsAnIgnoredKey) {
  testkit::ScriptedHost host;
  // The digit 2 is written as \x32 because a plain 2 right after \x03 would be taken as part of
  // that hex escape.
  host.keys().Type("1\x03\x32\r");
  SetupConsole console(host);
  console.SetTextMode();
  std::int16_t value = 0;
  EXPECT_EQ(console.ReadInteger(value), 0);
  EXPECT_EQ(value, 12);
}

TEST(SetupConsole, KeysTypedAheadOfAPrintAreKeptForTheLineEditor) {
  testkit::ScriptedHost host;
  // The keys are queued before the prints. A print looks at the keyboard for a break key, so it
  // must keep the other keys it meets, in order.
  host.keys().Type("xy\r");
  SetupConsole console(host);
  console.SetTextMode();
  console.PrintLine("first");
  console.PrintText("? ");
  std::string answer;
  console.ReadLine(answer);
  EXPECT_EQ(answer, "xy");
  EXPECT_EQ(host.keyboard_keys().discards(), 0);
}

TEST(SetupConsole, KeysTypedAheadAreHeldOnlyAsFarAsATerminalQueueGoes) {
  // A flood of keys ahead of a print is not read into memory whole: what lies beyond a
  // terminal's input queue waits, and the line still gets its keys in order.
  testkit::ScriptedHost host;
  bool read_past_queue = false;
  host.keys().Type(std::string(5000, 'k'));
  // The callback stands behind all 5000 keys, so the flag shows whether the reading has got past
  // them. It must still be false after the print and true once ReadLine has reached the Enter.
  host.keys().Then([&] { read_past_queue = true; });
  host.keys().Type("\r");
  SetupConsole console(host);
  console.SetTextMode();
  console.PrintText("? ");
  EXPECT_FALSE(read_past_queue);
  std::string answer;
  console.ReadLine(answer);
  EXPECT_TRUE(read_past_queue);
  EXPECT_EQ(answer, std::string(doorsetup::MaxInputLength, 'k'));
}

// The break keys: Ctrl-\ from the keyboard and SIGINT from outside.
const Key BreakKeys[] = {CharKey(28), Key{KeyKind::Break}};

TEST(SetupConsoleBreak, AfterAPrint) {
  for (const Key& brk : BreakKeys) {
    SCOPED_TRACE(static_cast<int>(brk.kind));
    testkit::ScriptedHost host;
    host.keys().Type("ab");
    host.keys().Push(brk);
    host.keys().Type("cd");
    SetupConsole console(host);
    console.SetTextMode();
    console.SetTextColor(14);
    // The text is printed in full before the break is raised. The mark follows at columns 7 and 8
    // in the current colour, and the keys on both sides of the break key are dropped.
    EXPECT_THROW(console.PrintText("Type: "), BreakRaised);
    EXPECT_EQ(Trimmed(host.Row(1)), "Type: ^C");
    EXPECT_EQ(AttrAt(host, 1, 7).fg, 14);
    EXPECT_EQ(AttrAt(host, 1, 8).fg, 14);
    EXPECT_EQ(host.keyboard_keys().discards(), 1);
    EXPECT_FALSE(host.keyboard_keys().Poll().has_value());  // typed ahead: thrown away
  }
}

TEST(SetupConsoleBreak, AfterAPrintLine) {
  testkit::ScriptedHost host;
  host.keys().Push(CharKey(28));
  SetupConsole console(host);
  console.SetTextMode();
  EXPECT_THROW(console.PrintLine("Title"), BreakRaised);
  EXPECT_EQ(Trimmed(host.Row(1)), "Title");
  // The line end is carried out before the break is raised, so the mark starts the next row.
  EXPECT_EQ(Trimmed(host.Row(2)), "^C");
}

TEST(SetupConsoleBreak, WhileTheLineEditorWaits) {
  for (const Key& brk : BreakKeys) {
    SCOPED_TRACE(static_cast<int>(brk.kind));
    testkit::ScriptedHost host;
    // The wait holds "12" back until the line editor is reading, so the digits are shown before
    // the break. Without it they would count as typed ahead and be discarded unseen.
    host.keys().Wait();
    host.keys().Type("12");
    host.keys().Wait();
    host.keys().Push(brk);
    host.keys().Type("3\r");
    SetupConsole console(host);
    console.SetTextMode();
    console.PrintText("? ");
    std::int16_t value = 0;
    EXPECT_THROW(console.ReadInteger(value), BreakRaised);
    EXPECT_EQ(Trimmed(host.Row(1)), "? 12^C");
    // The cursor is hidden again even though ReadInteger is left by an exception.
    EXPECT_FALSE(host.screen().cursor.visible);
    EXPECT_FALSE(host.keyboard_keys().Poll().has_value());
  }
}

TEST(SetupConsoleBreak, TypedAheadBeforeAKeyWaitDiscardsTheKeysBeforeIt) {
  testkit::ScriptedHost host;
  SetupConsole console(host);
  console.SetTextMode();
  console.PrintText("? ");
  // Queued only after the prompt, because a print that met the break key would raise it itself and
  // ReadLine would never be reached.
  host.keys().Type("1");
  host.keys().Push(CharKey(28));
  std::string answer;
  // The "1" arrived before the first key was taken, with the break key behind it: never shown.
  EXPECT_THROW(console.ReadLine(answer), BreakRaised);
  EXPECT_EQ(Trimmed(host.Row(1)), "? ^C");
}

TEST(SetupConsoleBreak, AtTheFootOfTheScreenTheMarkWrapsAndScrolls) {
  testkit::ScriptedHost host;
  SetupConsole console(host);
  console.SetTextMode();
  for (int line = 1; line < 25; ++line) console.PrintLine("");
  // Pushed after the loop for the same reason: the first PrintLine would otherwise raise the
  // break.
  host.keys().Push(CharKey(28));
  // The 79 dashes leave the cursor at column 80 of row 25. The "^" fills that row and scrolls it
  // to row 24, and the "C" opens the new bottom row.
  EXPECT_THROW(console.PrintText(std::string(79, '-')), BreakRaised);
  EXPECT_EQ(host.Row(24), std::string(79, '-') + "^");
  EXPECT_EQ(Trimmed(host.Row(25)), "C");
}

TEST(SetupConsoleBreak, AKeyboardThatEndsEndsTheRunAsTheBreakKeyDoes) {
  testkit::ScriptedHost host;
  // The script ends without an Enter, so ReadLine shows "ab" and then finds no more keys.
  host.keys().Type("ab");
  SetupConsole console(host);
  console.SetTextMode();
  std::string answer;
  EXPECT_THROW(console.ReadLine(answer), BreakRaised);
  EXPECT_EQ(Trimmed(host.Row(1)), "ab^C");
}

TEST(SetupConsoleRunError, OnTheScreenWhenStandardOutputIsTheConsole) {
  testkit::ScriptedHost host;
  SetupConsole console(host);
  console.SetTextMode();
  console.PrintLine("Your Trivia.Cfg");
  console.SetTextColor(5);
  const doorsetup::RunErrorRaised error{5, std::source_location::current()};
  console.PrintRunError(error);
  // The expected text is built from error.where itself, so the test does not depend on where in
  // the source the error object is made.
  const std::string expected = "Runtime error 5 at " + doorsetup::FormatLocation(error.where);
  EXPECT_EQ(Trimmed(host.Row(2)), expected);
  EXPECT_EQ(AttrAt(host, 2, 1).fg, 5);
  ExpectCursor(host, 3, 1);
  EXPECT_EQ(host.stdout_text(), "");
}

TEST(SetupConsoleRunError, ToStandardOutputWhenItIsRedirected) {
  // On this host standard output is not the console: the report goes there with CR LF, and the
  // screen and its cursor stay untouched.
  testkit::ScriptedHost host(true, false);
  SetupConsole console(host);
  console.SetTextMode();
  const doorsetup::RunErrorRaised error{106, std::source_location::current()};
  console.PrintRunError(error);
  EXPECT_EQ(host.stdout_text(),
            "Runtime error 106 at " + doorsetup::FormatLocation(error.where) + "\r\n");
  EXPECT_EQ(Trimmed(host.Row(1)), "");
  ExpectCursor(host, 1, 1);
}

TEST(RunLocation, FormatAndFileNumbers) {
  const std::source_location here = std::source_location::current();
  const std::string location = doorsetup::FormatLocation(here);
  EXPECT_TRUE(std::regex_match(location, std::regex("[0-9A-F]{4}:[0-9A-F]{4}"))) << location;
  char line[8];
  std::snprintf(line, sizeof line, "%04X", static_cast<unsigned>(here.line()));
  EXPECT_EQ(location.substr(5), line);
  // A file outside the program has the top bit set; the program's own have small fixed numbers.
  EXPECT_GE(doorsetup::SourceFileNumber(here.file_name()), 0x8000);
  // Only the last part of the path counts, so the number does not depend on the directory the
  // program is built in.
  EXPECT_EQ(doorsetup::SourceFileNumber("/src/doorsetup/setup_dialogue.cpp"),
            doorsetup::SourceFileNumber("setup_dialogue.cpp"));
  const char* own[] = {"main.cpp",           "io_result.cpp",        "setup_console.cpp",
                       "line_editor.cpp",    "read_integer.cpp",     "setup_files.cpp",
                       "setup_dialogue.cpp", "setup_file_system.cpp"};
  std::set<std::uint16_t> numbers;
  for (const char* file : own) {
    const std::uint16_t number = doorsetup::SourceFileNumber(file);
    EXPECT_LT(number, 0x100) << file;
    // insert reports false for a number already in the set, so two files sharing a number fail
    // here. The limit of 0x100 above also keeps these numbers apart from those of outside files.
    EXPECT_TRUE(numbers.insert(number).second) << file;
  }
}

}  // namespace
