// The field editor on a real terminal: a field replaced on the record that was shown, the
// question shown again from memory, and a failing close after the write-back.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/bankedit_e2e.h"

namespace testkit {
namespace {

using BankeditFieldEditorTest = BankeditTest;

// 1.5 shows record 2, and the write-back goes there; Y clears the screen and shows the question
// as it now stands.
TEST_F(BankeditFieldEditorTest, AFieldIsWrittenToTheShownRecordAndShownAgain) {
  const std::string file = Records(3, Numbered);
  dir_.Write("QUESTION.DAT", file);
  const std::string changed = Filled(2, {"QUESTION 2", "A 2", "NEW B", "C 2", "D 2", "C"});
  PtySession s(Spec());
  ASSERT_TRUE(OpenEditorMenu(s));
  s.Send("2\r1.5\r");
  ASSERT_TRUE(WaitForScreen(s, ViewedQuestion("1.5", Numbered(2), true)));
  s.Send("3\r");
  const ExpectedScreen chosen = Answered(ViewedQuestion("1.5", Numbered(2), true), "3");
  ASSERT_TRUE(WaitForScreen(s, ThenPrompt(chosen, FieldPrompts[2])));
  s.Send("NEW B\r");
  ASSERT_TRUE(WaitForScreen(
      s, ThenPrompt(Answered(ThenPrompt(chosen, FieldPrompts[2]), "NEW B"), EditMorePrompt, 1)));
  s.Send("y\r");
  ASSERT_TRUE(WaitForScreen(s, ThenPrompt(ShownQuestion(changed, 1), WhichFieldPrompt, 1)));
  s.Send("\rn\r");
  ASSERT_TRUE(WaitForScreen(s, EditorMenuScreen));
  s.Send("4\r");
  EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_EQ(FileBytes(), WithRecord(file, 2, changed));
}

TEST_F(BankeditFieldEditorTest, AFailedCloseAfterTheWriteBackKeepsTheRecord) {
  const std::string file = Records(3, Numbered);
  dir_.Write("QUESTION.DAT", file);
  PtySession s(FaultySpec({{Op::Close, "EIO", 1}}));
  ASSERT_TRUE(OpenEditorMenu(s));
  s.Send("2\r3\r6\rd\rn\r");
  ExpectEditorReport(s, "Device fault", 25);
  EXPECT_EQ(FileBytes(),
            WithRecord(file, 3, Filled(3, {"QUESTION 3", "A 3", "B 3", "C 3", "D 3", "d"})));
}

}  // namespace
}  // namespace testkit
