// bankedit on a real pty: raw mode while it runs, and the terminal given back exactly as it was
// found on every way out (normal end, fatal error, break key, ending signals, job control).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace testkit {
namespace {

struct Ending {
  const char* name;
  void (*setup)(const TempDir&);
  void (*act)(PtySession&);
  ProcessStatus status;
  std::string last_text;  // still on the screen after the end
};

void PrintTo(const Ending& e, std::ostream* os) {
  *os << e.name;
}

void NoSetup(const TempDir&) {}
void QuestionFileIsADirectory(const TempDir& dir) {
  std::filesystem::create_directory(dir / "QUESTION.DAT");
}

void AnswerExit(PtySession& s) {
  s.Send("3\r");
}
void ListMakerFails(PtySession& s) {
  ASSERT_TRUE(ConfirmListMaker(s));
  ASSERT_TRUE(s.WaitForScreenContains(HitAnyKey));
}
void CtrlC(PtySession& s) {
  ASSERT_TRUE(PressBreak(s));
}
void Interrupt(PtySession& s) {
  s.Signal(SIGINT);
  ASSERT_TRUE(s.WaitForScreenContains(HitAnyKey));
}
void Terminate(PtySession& s) {
  s.Signal(SIGTERM);
}
void HangUp(PtySession& s) {
  s.Signal(SIGHUP);
}

class TerminalRestore : public testing::TestWithParam<Ending> {};

TEST_P(TerminalRestore, ModesAndScreenAreGivenBack) {
  const Ending& e = GetParam();
  TempDir dir;
  e.setup(dir);
  PtySession s(Bankedit(dir));
  ASSERT_TRUE(WaitForStartMenu(s));
  EXPECT_TRUE(IsRaw(s.Modes()));

  e.act(s);
  if (testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(WaitExitPastKeyWait(s), e.status) << s.ScreenDump();

  EXPECT_TRUE(TerminalGivenBack(s));  // the cursor in the terminal's default shape again
  EXPECT_TRUE(NoAlternateScreen(s.Raw()));
  EXPECT_TRUE(s.WaitForScreenContains(e.last_text, milliseconds(0)));
}

INSTANTIATE_TEST_SUITE_P(
    Endings, TerminalRestore,
    testing::Values(
        Ending{"NormalEnd", NoSetup, AnswerExit, ProcessStatus::Exited(0), ExitChoice},
        Ending{"FatalError", QuestionFileIsADirectory, ListMakerFails, ProcessStatus::Exited(75),
               "Path/File access error"},
        Ending{"CtrlC", NoSetup, CtrlC, ProcessStatus::Exited(0), "*Break*"},
        Ending{"SigintActsAsBreak", NoSetup, Interrupt, ProcessStatus::Exited(0), "*Break*"},
        Ending{"Sigterm", NoSetup, Terminate, ProcessStatus::Exited(128 + SIGTERM), ExitChoice},
        Ending{"Sighup", NoSetup, HangUp, ProcessStatus::Exited(128 + SIGHUP), ExitChoice}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalJobControl, StoppedGivesModesBackAndContinuedRedrawsInRawMode) {
  TempDir dir;
  const std::string pid_file = (dir / "bankedit.pid").string();
  PtySession s(UnderJobControl(Bankedit(dir), pid_file));
  ASSERT_TRUE(WaitForStartMenu(s));
  ASSERT_TRUE(IsRaw(s.Modes()));
  const pid_t pid = PidFromFile(pid_file);
  ASSERT_GT(pid, 0);

  ASSERT_TRUE(StopAndWait(s, pid));
  EXPECT_TRUE(SameModes(s.InitialModes(), s.Modes()));
  EXPECT_TRUE(s.Cursor().visible);

  const size_t before = s.Raw().size();
  ASSERT_EQ(::kill(pid, SIGCONT), 0);
  ASSERT_TRUE(WaitUntil(
      s, [&] { return RedrawnInRawMode(s, before, StartMenuTitle); },
      "raw mode again and the start menu drawn again"));
  ASSERT_TRUE(WaitForStartMenu(s));

  s.Send("3\r");
  EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(0)) << s.ScreenDump();
  EXPECT_TRUE(SameModes(s.InitialModes(), s.Modes()));
}

// Run as the pty's session leader, bankedit's process group is orphaned: the kernel throws the
// stop away, so the program goes on running and must not be left with the modes it gave back.
TEST(TerminalJobControl, AStopThatCannotHappenLeavesRawModeOn) {
  TempDir dir;
  PtySession s(Bankedit(dir));
  ASSERT_TRUE(WaitForStartMenu(s));
  const size_t before = s.Raw().size();
  s.Signal(SIGTSTP);
  EXPECT_TRUE(WaitUntil(
      s, [&] { return RedrawnInRawMode(s, before, StartMenuTitle); },
      "raw mode kept and the start menu drawn again"));
  s.Send("3\r");
  EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(0)) << s.ScreenDump();
  EXPECT_TRUE(SameModes(s.InitialModes(), s.Modes()));
}

}  // namespace
}  // namespace testkit
