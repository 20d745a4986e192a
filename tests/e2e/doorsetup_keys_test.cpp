// doorsetup's keys end to end: the recall key, an answer that runs past column 80, the screen
// scrolling under long answers, Ctrl-C as an ignored key, and keys that always come from the
// terminal even when standard input is a file.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/doorsetup_e2e.h"

namespace testkit {
namespace {

using DoorsetupKeysTest = DoorsetupTest;

// `screen` with rows from `from` on moved down by `by` (up when negative); rows moved off the
// top are gone.
ExpectedScreen Shifted(const ExpectedScreen& screen, int from, int by) {
  ExpectedScreen out = screen;
  out.rows.clear();
  for (ScreenRow row : screen.rows) {
    if (row.row >= from) row.row += by;
    if (row.row >= 1) out.rows.push_back(row);
  }
  if (out.cursor_row >= from) out.cursor_row += by;
  return out;
}

TEST_F(DoorsetupKeysTest, CtrlFOnAnEmptyLineBringsBackTheBbsNameAsTheFirstName) {
  PtySession s(Spec());
  ASSERT_TRUE(ChooseType(s, "2"));
  s.Send("Night Owl BBS\r");
  ASSERT_TRUE(WaitForQuestion(s, 1));
  s.Send("\x06");
  ConfigAnswers answers = {"Night Owl BBS"};
  ASSERT_TRUE(WaitForScreen(s, ConfigScreen(answers, 1, "Night Owl BBS")));
  s.Send("\r");
  answers[1] = "Night Owl BBS";
  ASSERT_TRUE(WaitForScreen(s, ConfigScreen(answers, 2)));
  for (std::size_t i = 2; i < 9; ++i) {
    ASSERT_TRUE(WaitForQuestion(s, i));
    s.Send("\r");
  }
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_EQ(dir_.Read("Trivia.cfg"), ConfigBytes(answers));
}

// 70 characters after the 20 of the first prompt: 60 fill row 5, 10 go on row 6. Backspace
// takes back those 10 and stops at column 1; the 60 on row 5 stay in the answer.
TEST_F(DoorsetupKeysTest, AnAnswerWrapsPastColumn80AndBackspaceStopsAtColumn1) {
  PtySession s(Spec());
  ASSERT_TRUE(ChooseType(s, "1"));
  const std::string first(60, 'a');
  const std::string rest(10, 'b');
  s.Send(first + rest);
  ExpectedScreen wrapped = ConfigScreen({}, 0, first);
  wrapped.rows.push_back({6, dos::Cyan, rest});
  wrapped.cursor_row = 6;
  wrapped.cursor_col = 11;
  ASSERT_TRUE(WaitForScreen(s, wrapped));

  s.Send(std::string(15, '\x7f'));
  wrapped.rows.pop_back();
  wrapped.cursor_col = 1;
  ASSERT_TRUE(WaitForScreen(s, wrapped));
  s.Send("\x01");  // Ctrl-A, erase the line, takes nothing more either
  s.Send("\r");
  ConfigAnswers answers = {first};
  // The next question one row further down, below the row the answer left.
  ExpectedScreen next = Shifted(ConfigScreen(answers, 1), 6, 1);
  ASSERT_TRUE(WaitForScreen(s, next));
  for (std::size_t i = 1; i < 9; ++i) {
    ASSERT_TRUE(WaitForQuestion(s, i));
    s.Send("\r");
  }
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_EQ(dir_.Read("Trivia.cfg"), ConfigBytes(answers));
}

// A 126-character BBS name takes two rows, so everything below moves down by one and the closing
// message would stand on row 26: the whole screen scrolls up one row.
TEST_F(DoorsetupKeysTest, TheScreenScrollsWhenLongAnswersPushItPastRow25) {
  const std::string name(126, 'N');
  ConfigAnswers answers = SampleAnswers;
  answers[0] = name;
  PtySession s(Spec());
  ASSERT_TRUE(ChooseType(s, "1"));
  ASSERT_TRUE(AnswerAll(s, answers));
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));

  ConfigAnswers fitting = answers;
  fitting[0] = name.substr(0, 60);
  ExpectedScreen unscrolled = Shifted(FinishedScreen(fitting), 6, 1);
  unscrolled.rows.push_back({6, dos::Cyan, name.substr(60)});
  EXPECT_TRUE(TerminalShows(s, Shifted(unscrolled, 1, -1)));
  EXPECT_EQ(dir_.Read("Trivia.cfg"), ConfigBytes(answers));
}

// Ctrl-C is no break here: it is ignored like Tab and the arrow keys.
TEST_F(DoorsetupKeysTest, CtrlCAndOtherControlKeysAreIgnored) {
  PtySession s(Spec());
  ASSERT_TRUE(ChooseType(s, "1"));
  s.Send("Ni\x03gh\tt\x1b[A\x1aOwl\r");
  ConfigAnswers answers = {"NightOwl"};
  ASSERT_TRUE(WaitForScreen(s, ConfigScreen(answers, 1)));
  for (std::size_t i = 1; i < 9; ++i) {
    ASSERT_TRUE(WaitForQuestion(s, i));
    s.Send("\r");
  }
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_EQ(dir_.Read("Trivia.cfg"), ConfigBytes(answers));
}

// Standard input from a file changes nothing: the program waits for keys from the terminal and
// never reads the file's lines as answers.
TEST_F(DoorsetupKeysTest, StandardInputFromAFileStillTakesKeysFromTheTerminal) {
  dir_.Write("input.txt", "5\r\nFROM THE FILE\r\n");
  PtyOptions options;
  options.stdin_from.path = (dir_ / "input.txt").string();
  PtySession s(Spec(), options);
  ASSERT_TRUE(WaitForScreen(s, BbsTypeScreen));
  s.Send("4\r");
  ASSERT_TRUE(WaitForScreen(s, ConfigScreen({}, 0)));
  ASSERT_TRUE(AnswerAll(s, SampleAnswers));
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_EQ(dir_.Read("board.txt"), BoardBytes("PCB"));
  EXPECT_EQ(dir_.Read("Trivia.cfg"), ConfigBytes(SampleAnswers));
  EXPECT_TRUE(TerminalShows(s, FinishedScreen(SampleAnswers)));
}

}  // namespace
}  // namespace testkit
