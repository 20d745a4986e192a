// The question adder on a real terminal: questions typed into the first empty slots after the
// list maker, the list-full screen, and a full disk while a question is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/bankedit_e2e.h"

namespace testkit {
namespace {

using BankeditAdderTest = BankeditTest;

TEST_F(BankeditAdderTest, AfterTheListMakerQuestionsGoToRecords1To3) {
  {
    PtySession s(Spec());
    ASSERT_TRUE(ConfirmListMaker(s));
    ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  }
  std::string want = FileBytes();
  PtySession s(Spec());
  ASSERT_TRUE(OpenEditorMenu(s));
  s.Send("3\r");
  for (int n = 1; n <= 3; ++n) {
    const std::string k = std::to_string(n);
    const std::vector<std::string> typed = {"Q" + k, "A" + k, "B" + k, "C" + k, "D" + k, "b"};
    for (const std::string& answer : typed) s.Send(answer + "\r");
    ASSERT_TRUE(WaitForScreen(s, AddedQuestion(typed)));
    s.Send(n < 3 ? "y\r" : "n\r");
    want = WithRecord(want, n,
                      Filled(static_cast<std::int16_t>(n),
                             {typed[0], typed[1], typed[2], typed[3], typed[4], "b"}));
  }
  ASSERT_TRUE(WaitForScreen(s, EditorMenuScreen));
  s.Send("4\r");
  EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_EQ(FileBytes(), want);
}

TEST_F(BankeditAdderTest, AnEmptyFileShowsTheListFullScreenAndStaysEmpty) {
  dir_.Write("QUESTION.DAT", "");
  PtySession s(Spec());
  ASSERT_TRUE(OpenEditorMenu(s));
  s.Send("3\r");
  ASSERT_TRUE(WaitForScreen(s, ListFullScreen));
  s.Send("\r");
  ASSERT_TRUE(WaitForScreen(s, EditorMenuScreen));
  s.Send("4\r");
  EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_EQ(FileBytes(), "");
}

TEST_F(BankeditAdderTest, AFullDiskWhileWritingEndsWithItsReport) {
  const std::string file = Records(2, BlankRecord);
  dir_.Write("QUESTION.DAT", file);
  PtySession s(FaultySpec({{Op::Pwrite, "ENOSPC", 1}}));
  ASSERT_TRUE(OpenEditorMenu(s));
  s.Send("3\rQ\rA\rB\rC\rD\ra\r");
  ExpectEditorReport(s, "Disk full", 61);
  EXPECT_EQ(FileBytes(), file);
}

}  // namespace
}  // namespace testkit
