// The editing keys at bankedit's start-menu prompt on a real terminal, sent as the terminal sends
// them: what each sequence leaves on the screen, the cursor's shape in the two typing modes, the
// bell, and the function-key legend on row 25 across a redrawn screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/bankedit_e2e.h"

namespace testkit {
namespace {

constexpr std::string_view Left = "\x1b[D";
constexpr std::string_view Right = "\x1b[C";
constexpr std::string_view Home = "\x1b[H";
constexpr std::string_view End = "\x1b[F";
constexpr std::string_view Ins = "\x1b[2~";
constexpr std::string_view Del = "\x1b[3~";
constexpr std::string_view CtrlLeft = "\x1b[1;5D";
constexpr std::string_view CtrlRight = "\x1b[1;5C";
constexpr std::string_view CtrlEnd = "\x1b[1;5F";
constexpr std::string_view LoneEsc = "\x1b";
constexpr std::string_view CtrlT = "\x14";

// The cells a UTF-8 text takes: one for each character.
int Cells(std::string_view text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

class BankeditKeysTest : public BankeditTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WaitForStartMenu(s_));
    ASSERT_TRUE(WaitForRawMode(s_));
  }

  // Sends each part in turn. A lone Esc is the Esc key only when nothing follows it within
  // 50 ms, so the part after it waits until the program has taken it: the editing position, away
  // from the start of the line before it (the text typed so far shown), is back at the start.
  void SendParts(const std::vector<std::string_view>& parts) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const bool sync = parts[i] == LoneEsc;
      if (sync) {
        ASSERT_TRUE(s_.WaitFor([](const PtySession& p) { return p.Cursor().col != StartPromptCol; },
                               "the text before Esc"));
      }
      s_.Send(parts[i]);
      if (sync) {
        ASSERT_TRUE(WaitForPrompt(s_, StartPromptRow, StartPromptCol));
      }
    }
  }

  // The prompt row shows `shown` after the prompt, the cursor waiting `offset` columns after
  // the prompt's end.
  testing::AssertionResult Shows(const std::string& shown, int offset) {
    if (auto text = s_.WaitForText(StartPromptRow, Padded(StartPrompt + shown)); !text) {
      return text;
    }
    return WaitForPrompt(s_, StartPromptRow, StartPromptCol + offset);
  }

  PtySession s_{Spec()};
};

// Each sequence starts on an empty line (Ctrl-U empties the one before). The glyphs of the
// Ctrl letters are three bytes each in UTF-8, one cell each.
TEST_F(BankeditKeysTest, KeySequencesLeaveTheLine) {
  struct Case {
    std::string name;
    std::vector<std::string_view> parts;
    std::string shown;
    int offset;
  };
  std::vector<Case> cases = {
      {"Left, then typing overwrites", {"ab", Left, Left, "X"}, "Xb", 1},
      {"Left at the start does nothing", {"a", Left, Left, "X"}, "X", 1},
      {"Ctrl-] is Left", {"ab", "\x1d", "X"}, "aX", 2},
      {"Right at the end adds a blank", {"ab", Right, Right, "c"}, "ab  c", 5},
      {"Ctrl-\\ at the end adds a blank", {"ab", "\x1c"}, "ab ", 3},
      {"Home and End, in their forms",
       {"abc", Home, "X", End, "d", "\x1b[1~", "Y", "\x1bOF", "e"},
       "Ybcde",
       5},
      {"Ctrl-K and Ctrl-N", {"abc", "\x0b", "X", "\x0e", "d"}, "Xbcd", 4},
      {"Ins inserts and moves the rest right", {"abc", Home, Ins, "XY"}, "XYabc", 2},
      {"a cursor key turns insert mode off", {"abc", Home, Ins, Right, "X"}, "aXc", 2},
      {"Ctrl-R switches insert mode", {"ac", Left, "\x12", "b"}, "abc", 2},
      {"Backspace at the start deletes the first character", {"abc", Home, "\x7f"}, "bc", 0},
      {"Backspace in the middle", {"abc", Left, "\x08"}, "ac", 1},
      {"Del at the position", {"abc", Home, Del}, "bc", 0},
      {"Del at the end does nothing", {"abc", Del}, "abc", 3},
      {"Esc on a typed line empties it", {"abc", LoneEsc}, "", 0},
      {"typing starts again after Esc", {"abc", LoneEsc, "d"}, "d", 1},
      {"Ctrl-U empties the line", {"abc", Left, "\x15"}, "", 0},
      {"Ctrl-F to the next word", {"ab cd", Home, "\x06", "X"}, "ab Xd", 4},
      {"Ctrl-F to the end when no word follows", {"ab cd", Home, "\x06", "\x06", "X"}, "ab cdX", 6},
      {"Ctrl-Right to the next word", {"ab,.cd", Home, CtrlRight}, "ab,.cd", 4},
      {"Ctrl-B to the start of the word before", {"ab cd", "\x02", "X"}, "ab Xd", 4},
      {"Ctrl-Left twice", {"ab cd", CtrlLeft, CtrlLeft}, "ab cd", 0},
      {"Ctrl-E deletes to the end", {"abcd", Left, Left, "\x05"}, "ab", 2},
      {"Ctrl-End deletes to the end", {"abcd", Home, Right, CtrlEnd}, "a", 1},
      {"Ctrl letters typed as glyphs", {"\x01\x04\x1a"}, "\u263a\u2666\u2192", 3},
      {"Ctrl-J does nothing", {"ab", "\x0a", "c"}, "abc", 3},
      {"F1 and Up do nothing to the line", {"ab", "\x1bOP", "\x1b[A", "c"}, "abc", 3},
  };
  for (std::size_t typed = 0; typed < 8; ++typed) {
    static const std::string letters = "abcdefg";
    cases.push_back({"Tab after " + std::to_string(typed) + " characters",
                     {std::string_view(letters).substr(0, typed), "\t", "|"},
                     letters.substr(0, typed) + std::string(8 - typed, ' ') + "|",
                     9});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendParts(c.parts);
    EXPECT_TRUE(Shows(c.shown, c.offset));
    // A mark typed at the end shows that every key of the case was taken.
    SendParts({End, "#"});
    EXPECT_TRUE(Shows(c.shown + "#", Cells(c.shown) + 1));
    s_.Send("\x15");
    ASSERT_TRUE(Shows("", 0));
  }
  EXPECT_EQ(s_.BellCount(), 1);  // Up, and no other key, sounded it
  // Rows below the prompt were never touched.
  for (int row = StartPromptRow + 1; row <= 25; ++row) EXPECT_EQ(s_.RowText(row), Padded(""));
}

TEST_F(BankeditKeysTest, EnterInTheMiddleTakesTheWholeLine) {
  SendParts({"3", Left});
  ASSERT_TRUE(Shows("3", 0));
  s_.Send("\r");
  EXPECT_EQ(s_.WaitExit(), ProcessStatus::Exited(0));
}

// DECSCUSR 2 (block) while insert mode is on, 4 (underline) otherwise.
TEST_F(BankeditKeysTest, CursorShapeFollowsTheTypingMode) {
  auto shape_is = [this](CursorShape shape, std::string_view last_sequence) {
    return s_.WaitFor(
        [&](const PtySession& p) {
          const std::string& raw = p.Raw();
          const std::size_t block = raw.rfind("\x1b[2 q");
          const std::size_t underline = raw.rfind("\x1b[4 q");
          const std::size_t last = last_sequence == "\x1b[2 q" ? block : underline;
          const std::size_t other = last_sequence == "\x1b[2 q" ? underline : block;
          return p.Cursor().visible && p.Cursor().shape == shape && last != std::string::npos &&
                 (other == std::string::npos || other < last);
        },
        "the cursor shape " + std::string(last_sequence.substr(2)));
  };
  ASSERT_TRUE(shape_is(CursorShape::Underline, "\x1b[4 q"));
  SendParts({"ab", Left, Ins});
  ASSERT_TRUE(Shows("ab", 1));
  EXPECT_TRUE(shape_is(CursorShape::Block, "\x1b[2 q"));
  s_.Send("X");
  ASSERT_TRUE(Shows("aXb", 2));
  EXPECT_TRUE(shape_is(CursorShape::Block, "\x1b[2 q"));
  s_.Send(Left);  // a cursor key: overwrite again
  ASSERT_TRUE(Shows("aXb", 1));
  EXPECT_TRUE(shape_is(CursorShape::Underline, "\x1b[4 q"));
  s_.Send("\x12");  // Ctrl-R
  EXPECT_TRUE(shape_is(CursorShape::Block, "\x1b[2 q"));
}

TEST_F(BankeditKeysTest, BellForThe256thCharacterInBothModesAndForBellKeys) {
  std::string line;
  for (int i = 0; i < 255; ++i) line += static_cast<char>('a' + i % 26);
  s_.Send(line);
  ASSERT_TRUE(WaitForPrompt(s_, 14, 43));
  s_.Send("Z");
  ASSERT_TRUE(s_.WaitFor([](const PtySession& p) { return p.BellCount() == 1; }, "one bell"));
  SendParts({Home, Ins, "Z"});
  ASSERT_TRUE(s_.WaitFor([](const PtySession& p) { return p.BellCount() == 2; }, "two bells"));
  EXPECT_TRUE(WaitForPrompt(s_, StartPromptRow, StartPromptCol));
  EXPECT_EQ(s_.RowText(StartPromptRow), StartPrompt + line.substr(0, 53));
  EXPECT_EQ(s_.RowText(14), Padded(line.substr(213)));

  const std::vector<std::string_view> bell_keys = {
      "\x1b[A",
      "\x1b[6~",
      "\x1b[1;5H",
      "\x1b[Z",
      "\x07",
      "\x1bx",
      "\x1b"
      "7",
      "\x1b[1;5P",
      "\x1b[15;2~",
  };
  int bells = 2;
  for (std::string_view key : bell_keys) {
    SCOPED_TRACE(key.substr(1));
    s_.Send(key);
    ++bells;
    EXPECT_TRUE(s_.WaitFor([&](const PtySession& p) { return p.BellCount() == bells; },
                           std::to_string(bells) + " bells"));
  }
  // F1 and Alt with a key that is no letter, digit, - or = ring nothing.
  SendParts({"\x1bOP", "\x1b,", End, "\x7f"});
  ASSERT_TRUE(WaitForPrompt(s_, 14, 42));
  EXPECT_EQ(s_.BellCount(), bells);
}

// Ctrl-T shows the legend on row 25; a refused answer redraws the start menu after ClearScreen
// and the legend is still there; a second Ctrl-T blanks the row. The cursor never leaves the line.
TEST_F(BankeditKeysTest, LegendLastsAcrossAClearedScreenUntilSwitchedOff) {
  SendParts({"ab", CtrlT});
  ASSERT_TRUE(s_.WaitForText(25, testkit::LegendRow()));
  EXPECT_TRUE(Shows("ab", 2));
  for (int col : {1, 9, 73, 74}) EXPECT_EQ(s_.Cell(25, col).fg, BrightWhite) << col;

  s_.Send("\r");  // "ab" is no choice: the menu is drawn again
  ASSERT_TRUE(s_.WaitFor([](const PtySession& p) { return !p.Contains("ab"); }, "a new menu"));
  ASSERT_TRUE(Shows("", 0));
  EXPECT_TRUE(s_.WaitForText(4, StartMenuTitle));
  EXPECT_EQ(s_.RowText(25), testkit::LegendRow());

  s_.Send(CtrlT);
  ASSERT_TRUE(s_.WaitForText(25, Padded("")));
  EXPECT_TRUE(Shows("", 0));
  s_.Send("3\r");
  EXPECT_EQ(s_.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_EQ(s_.RowText(25), Padded(""));
}

}  // namespace
}  // namespace testkit
