// A broken old-style mouse report (ESC [ M, then fewer than its three bytes) with a control key
// right behind it in the same read: the key is taken as the key it is, not as a byte of the report.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/bankedit_e2e.h"
#include "tests/e2e/doorsetup_e2e.h"

namespace testkit {
namespace {

constexpr std::string_view BrokenReport = "\x1b[M";

class BankeditBrokenMouseReportTest : public BankeditTest {};

TEST_F(BankeditBrokenMouseReportTest, EnterRightAfterItAnswersTheStartMenu) {
  PtySession s(Spec());
  ASSERT_TRUE(WaitForStartMenu(s));
  s.Send("1");
  s.Send(std::string(BrokenReport) + "\r");
  EXPECT_TRUE(WaitForScreen(s, EditorIntroScreen));
}

class DoorsetupBrokenMouseReportTest : public DoorsetupTest {};

TEST_F(DoorsetupBrokenMouseReportTest, TheBreakKeyRightAfterItBreaks) {
  PtySession s(Spec());
  ASSERT_TRUE(WaitForScreen(s, BbsTypeScreen));
  s.Send(std::string(BrokenReport) + "\x1c");
  EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(255));
  EXPECT_FALSE(Exists("board.txt"));
}

}  // namespace
}  // namespace testkit
