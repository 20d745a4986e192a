// doorsetup's dialogue end to end: both screens cell for cell, each BBS type and the board.txt it
// leaves, the answers that draw the first screen again, and the closing lines.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/e2e/doorsetup_e2e.h"

namespace testkit {
namespace {

using DoorsetupDialogueTest = DoorsetupTest;

TEST_F(DoorsetupDialogueTest, BothScreensCellForCellAndTheClosingLines) {
  PtySession s(Spec());
  ASSERT_TRUE(WaitForScreen(s, BbsTypeScreen));
  s.Send("3");
  ASSERT_TRUE(WaitForScreen(s, Typing(BbsTypeScreen, "3")));
  s.Send("\r");
  for (std::size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE("question " + std::to_string(i + 1));
    ASSERT_TRUE(WaitForScreen(s, ConfigScreen(SampleAnswers, i)));
    s.Send(SampleAnswers[i]);
    ASSERT_TRUE(WaitForScreen(s, ConfigScreen(SampleAnswers, i, SampleAnswers[i])));
    s.Send("\r");
  }
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_TRUE(TerminalShows(s, FinishedScreen(SampleAnswers)));
  EXPECT_TRUE(TerminalGivenBack(s));
  EXPECT_EQ(dir_.Read("Trivia.cfg"), ConfigBytes(SampleAnswers));
}

// Each answer that selects a type, the board.txt it leaves (none for type 1, which keeps an older
// one as it was) and an unchanged Trivia.cfg format.
TEST_F(DoorsetupDialogueTest, EachTypeLeavesItsBoardFile) {
  struct Case {
    const char* answer;
    std::optional<std::string> board;  // nullopt: the old board.txt stays
  };
  const Case cases[] = {
      {"1", std::nullopt},
      {"2", "SPITFIRE"},
      {"3", "GAP"},
      {"4", "PCB"},
      {"5", "QBBS"},
      {"+4", "PCB"},
      {"05", "QBBS"},
      {"$5", "QBBS"},
      {"65537", std::nullopt},
      {"2 and more", "SPITFIRE"},
  };
  const std::string old_board = "OLDKEYWORD-FROM-BEFORE\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    dir_.Write("board.txt", old_board);
    std::filesystem::remove(dir_ / "Trivia.cfg");
    PtySession s(Spec());
    ASSERT_TRUE(ChooseType(s, c.answer));
    EXPECT_EQ(dir_.Read("board.txt"), c.board ? BoardBytes(*c.board) : old_board)
        << "written as soon as the type is chosen";
    EXPECT_FALSE(Exists("Trivia.cfg"));
    ASSERT_TRUE(AnswerAll(s, SampleAnswers));
    ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
    EXPECT_EQ(dir_.Read("board.txt"), c.board ? BoardBytes(*c.board) : old_board);
    EXPECT_EQ(dir_.Read("Trivia.cfg"), ConfigBytes(SampleAnswers));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Trivia.cfg", "board.txt"}));
  }
}

// A number outside 1 to 5, and an answer that is no number at all, draw the first screen again
// from scratch and write nothing; a good answer after them is taken.
TEST_F(DoorsetupDialogueTest, AnswersOutsideTheMenuDrawTheFirstScreenAgain) {
  for (const char* answer : {"0", "6", "-1", "$A", "abc", "3a", "+", "$"}) {
    SCOPED_TRACE(answer);
    std::filesystem::remove(dir_ / "board.txt");
    PtySession s(Spec());
    ASSERT_TRUE(WaitForScreen(s, BbsTypeScreen));
    s.Send(answer);
    ASSERT_TRUE(WaitForScreen(s, Typing(BbsTypeScreen, answer)));
    s.Send("\r");
    // Drawn again: the answer is gone and the cursor waits at the prompt once more.
    ASSERT_TRUE(WaitForScreen(s, BbsTypeScreen));
    EXPECT_TRUE(Names().empty());
    s.Send("2\r");
    ASSERT_TRUE(WaitForScreen(s, ConfigScreen({}, 0)));
    EXPECT_EQ(dir_.Read("board.txt"), BoardBytes("SPITFIRE"));
  }
}

// Enter alone at the prompt leaves the cursor at the start of the next row, waiting without a new
// prompt; the number typed there is taken.
TEST_F(DoorsetupDialogueTest, EmptyLinesBeforeTheNumberAreSkipped) {
  PtySession s(Spec());
  ASSERT_TRUE(WaitForScreen(s, BbsTypeScreen));
  s.Send("\r");
  ExpectedScreen waiting = BbsTypeScreen;
  waiting.cursor_row = 17;
  waiting.cursor_col = 1;
  ASSERT_TRUE(WaitForScreen(s, waiting));
  s.Send("4\r");
  ASSERT_TRUE(WaitForScreen(s, ConfigScreen({}, 0)));
  EXPECT_EQ(dir_.Read("board.txt"), BoardBytes("PCB"));
}

}  // namespace
}  // namespace testkit
