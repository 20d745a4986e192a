// The editor's greeting, its menu and the question viewer on a real terminal, read back through
// libvterm cell for cell, with QUESTION.DAT checked byte for byte afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/bankedit_e2e.h"

namespace testkit {
namespace {

using BankeditViewerTest = BankeditTest;

TEST_F(BankeditViewerTest, GreetingAndMenuAsTabledThenQuitEnds) {
  PtySession s(Spec());
  ASSERT_TRUE(OpenEditorMenu(s));  // both screens, every cell's glyph and colours
  s.Send("4\r");
  EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_TRUE(TerminalShows(s, Answered(EditorMenuScreen, "4")));
  EXPECT_FALSE(std::filesystem::exists(QuestionFile()));
}

// A question whose fields hold escape sequences and control bytes shows them as glyphs; one past
// the end shows "QUESTION # 0" and blank cells; view mode asks again on a cleared screen.
TEST_F(BankeditViewerTest, QuestionsShownCellForCellThenTheMenuAgain) {
  // Codes that print as glyphs (the console acts on 7, 9 to 13 and 28 to 31 instead).
  const std::string hostile = Filled(2, {"\x1b[2J\x1b[31mRED",
                                         "\x9b"
                                         "1;1H",
                                         "\x08\x08", "\x0e\x7f\x1b]0;t\x1b\\", "\x90q", "\x1b"});
  const std::string file = WithRecord(Records(3, Numbered), 2, hostile);
  dir_.Write("QUESTION.DAT", file);
  PtySession s(Spec());
  ASSERT_TRUE(OpenEditorMenu(s));
  s.Send("1\r");
  ASSERT_TRUE(WaitForScreen(s, ViewerPromptScreen));
  s.Send("2\r");
  ASSERT_TRUE(WaitForScreen(s, ViewedQuestion("2", hostile)));
  EXPECT_EQ(s.BellCount(), 0);
  s.Send("\r");
  ASSERT_TRUE(WaitForScreen(s, ViewerPromptScreen));
  s.Send("9\r");
  ASSERT_TRUE(WaitForScreen(s, ViewedQuestion("9", std::string(RecordSize, '\0'))));
  EXPECT_EQ(s.RowText(5), Padded("   QUESTION # 0"));
  s.Send("\r0\r");
  ASSERT_TRUE(WaitForScreen(s, EditorMenuScreen));
  s.Send("4\r");
  EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_EQ(FileBytes(), file);
}

TEST_F(BankeditViewerTest, AFailedReadEndsWithItsReport) {
  const std::string file = Records(3, Numbered);
  dir_.Write("QUESTION.DAT", file);
  PtySession s(FaultySpec({{Op::Pread, "EIO", 1}}));
  ASSERT_TRUE(OpenEditorMenu(s));
  s.Send("1\r2\r");
  ExpectEditorReport(s, "Device I/O error", 57);
  EXPECT_EQ(FileBytes(), file);
}

}  // namespace
}  // namespace testkit
