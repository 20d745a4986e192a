// Typing a line at bankedit's start-menu prompt on a real terminal: the echo and the cursor,
// Backspace, wrapping, the length limit, refused lines, the break key, UTF-8 text and keys sent
// as escape sequences.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>

#include "tests/e2e/bankedit_e2e.h"

namespace testkit {
namespace {

class BankeditLineEntryTest : public BankeditTest {
 protected:
  void SetUp() override { ASSERT_TRUE(WaitForStartMenu(s_)); }

  // Types `keys` and waits until the echo shows `shown` after the prompt, with the cursor at
  // row, col.
  void TypeAndWait(std::string_view keys, const std::string& shown, int row, int col) {
    s_.Send(keys);
    ASSERT_TRUE(s_.WaitForText(StartPromptRow, std::string(StartPrompt) + shown));
    ASSERT_TRUE(WaitForPrompt(s_, row, col));
  }

  PtySession s_{Spec()};
};

TEST_F(BankeditLineEntryTest, TypedCharactersEchoInTheMenuColourAndTheCursorFollows) {
  TypeAndWait("ab", "ab", StartPromptRow, StartPromptCol + 2);
  EXPECT_EQ(s_.RowText(StartPromptRow), Padded(std::string(StartPrompt) + "ab"));
  for (int col : {StartPromptCol, StartPromptCol + 1}) {
    EXPECT_EQ(s_.Cell(StartPromptRow, col).fg, BrightWhite);
    EXPECT_EQ(s_.Cell(StartPromptRow, col).bg, Black);
  }
}

TEST_F(BankeditLineEntryTest, BackspaceErasesTheLastCharacter) {
  for (const char* backspace : {"\x7f", "\x08"}) {
    SCOPED_TRACE(static_cast<int>(backspace[0]));
    TypeAndWait("xyz", "xyz", StartPromptRow, StartPromptCol + 3);
    s_.Send(backspace);
    ASSERT_TRUE(WaitForPrompt(s_, StartPromptRow, StartPromptCol + 2));
    EXPECT_EQ(s_.RowText(StartPromptRow), Padded(std::string(StartPrompt) + "xy"));
    const testkit::ScreenCell erased = s_.Cell(StartPromptRow, StartPromptCol + 2);
    EXPECT_EQ(erased.bg, Black);
    EXPECT_NE(erased.fg, testkit::DefaultColour);
    s_.Send(std::string(backspace) + backspace);
    ASSERT_TRUE(WaitForPrompt(s_, StartPromptRow, StartPromptCol));
  }
  EXPECT_EQ(s_.RowText(StartPromptRow), Padded(StartPrompt));
}

TEST_F(BankeditLineEntryTest, BackspaceOnAnEmptyLineDoesNothing) {
  s_.Send("\x7f\x7f");
  TypeAndWait("3", "3", StartPromptRow, StartPromptCol + 1);
  EXPECT_EQ(s_.RowText(StartPromptRow), Padded(std::string(StartPrompt) + "3"));
  EXPECT_EQ(s_.BellCount(), 0);
  s_.Send("\r");
  EXPECT_EQ(s_.WaitExit(), ProcessStatus::Exited(0));
}

TEST_F(BankeditLineEntryTest, TextPastColumn80ContinuesOnTheNextRow) {
  const std::string first(53, 'a');  // columns 28 to 80
  s_.Send(first + "bcdefgh");
  ASSERT_TRUE(s_.WaitForText(12, "bcdefgh"));
  ASSERT_TRUE(WaitForPrompt(s_, 12, 8));
  EXPECT_EQ(s_.RowText(StartPromptRow), std::string(StartPrompt) + first);
  EXPECT_EQ(s_.RowText(12), Padded("bcdefgh"));
}

TEST_F(BankeditLineEntryTest, The256thCharacterRingsTheBellAndIsNotShown) {
  // 255 characters: 53 on row 11, 80 on rows 12 and 13, 42 on row 14.
  std::string line;
  for (int i = 0; i < 255; ++i) line += static_cast<char>('a' + i % 26);
  s_.Send(line);
  ASSERT_TRUE(WaitForPrompt(s_, 14, 43));
  EXPECT_EQ(s_.RowText(14), Padded(line.substr(213)));
  EXPECT_EQ(s_.BellCount(), 0);

  s_.Send("Z");
  ASSERT_TRUE(s_.WaitFor([](const PtySession& p) { return p.BellCount() == 1; }, "one bell"));
  EXPECT_EQ(s_.RowText(14), Padded(line.substr(213)));
  EXPECT_TRUE(WaitForPrompt(s_, 14, 43));
}

TEST_F(BankeditLineEntryTest, TwoItemsAreRefusedWithRedoFromStart) {
  s_.Send("3,4\r");
  ASSERT_TRUE(s_.WaitForText(14, StartPromptWords));
  ASSERT_TRUE(WaitForPrompt(s_, 14, StartPromptCol));
  EXPECT_EQ(s_.RowText(StartPromptRow), Padded(std::string(StartPrompt) + "3,4"));
  EXPECT_EQ(s_.RowText(12), Padded(""));
  EXPECT_EQ(s_.RowText(13), Padded("Redo from start"));
  EXPECT_EQ(s_.RowText(14), Padded(StartPrompt));
  // The prompt asks again for the same menu: a quoted 3 is the answer 3.
  s_.Send("\"3\"\r");
  EXPECT_EQ(s_.WaitExit(), ProcessStatus::Exited(0));
}

TEST_F(BankeditLineEntryTest, BreakShowsAfterTheTypedTextAndEndsAfterAKey) {
  TypeAndWait("12", "12", StartPromptRow, StartPromptCol + 2);
  s_.Send("\x03");
  ASSERT_TRUE(s_.WaitForText(12, HitAnyKey));
  EXPECT_EQ(s_.RowText(StartPromptRow), Padded(std::string(StartPrompt) + "12*Break*"));
  EXPECT_EQ(s_.RowText(12), Padded(HitAnyKey));
  EXPECT_FALSE(s_.Cursor().visible);
  EXPECT_EQ(PressKeysUntilExit(s_), ProcessStatus::Exited(0));
  EXPECT_EQ(s_.RowText(12), Padded(HitAnyKey)) << "the key is not shown";
  EXPECT_FALSE(std::filesystem::exists(QuestionFile()));
}

TEST_F(BankeditLineEntryTest, SigintActsAsTheBreakKey) {
  TypeAndWait("x", "x", StartPromptRow, StartPromptCol + 1);
  s_.Signal(SIGINT);
  ASSERT_TRUE(s_.WaitForText(12, HitAnyKey));
  EXPECT_EQ(s_.RowText(StartPromptRow), Padded(std::string(StartPrompt) + "x*Break*"));
  EXPECT_EQ(PressKeysUntilExit(s_), ProcessStatus::Exited(0));
}

TEST_F(BankeditLineEntryTest, Utf8TextIsTypedInCp437AndCharactersItLacksAreIgnored) {
  // é is CP437 130 and comes back as é; € has no CP437 code.
  TypeAndWait("\xc3\xa9", "\xc3\xa9", StartPromptRow, StartPromptCol + 1);
  s_.Send("\xe2\x82\xac");
  TypeAndWait("x", "\xc3\xa9x", StartPromptRow, StartPromptCol + 2);
  EXPECT_EQ(s_.Cell(StartPromptRow, StartPromptCol).glyph, U'\u00e9');
  EXPECT_EQ(s_.RowTextTrimmed(StartPromptRow), std::string(StartPrompt) + "\xc3\xa9x");
  EXPECT_EQ(s_.BellCount(), 0);
}

TEST_F(BankeditLineEntryTest, KeysSentAsEscapeSequencesTypeNothing) {
  TypeAndWait("ab", "ab", StartPromptRow, StartPromptCol + 2);
  const char* const keys[] = {
      "\x1b[A",   "\x1b[B",    "\x1bOA",  "\x1bOB",  // up and down, both forms
      "\x1bOP",   "\x1b[11~",  "\x1b[[A",            // F1 as xterm, rxvt and the Linux console
      "\x1b[15~", "\x1b[1;5P",                       // F5, Ctrl-F1
      "\x1b[99z",                                    // not a key at all
  };
  for (const char* key : keys) s_.Send(key);
  TypeAndWait("c", "abc", StartPromptRow, StartPromptCol + 3);
  EXPECT_EQ(s_.RowText(StartPromptRow), Padded(std::string(StartPrompt) + "abc"));
  for (int row = 12; row <= 25; ++row) EXPECT_EQ(s_.RowText(row), Padded("")) << "row " << row;
}

}  // namespace
}  // namespace testkit
