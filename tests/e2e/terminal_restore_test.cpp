// Both programs on a real pty: raw mode while they run, and the terminal given back exactly as
// it was found on every way out (normal end, fatal error, break key, ending signals, a crash, job
// control), the shell's prompt then starting on a line of its own below what they drew.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/bankedit_e2e.h"
#include "tests/e2e/doorsetup_e2e.h"
#include "tests/e2e/terminal_end.h"
#include "tests/support/prompt_tour.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace testkit {
namespace {

using Act = std::function<void(PtySession&)>;

struct Ending {
  const char* name;
  const char* stop;  // where the program waits (prompt_tour.h) when the way out is taken
  Act act;           // the way out; the keys of a key wait it leads to are pressed after it
  ProcessStatus status;
  std::string last_text;  // still on the screen after the end
  // The program's cursor was left in column 1, so no line break follows it; else one does.
  bool ends_in_column_1;
  std::map<std::string, std::string> env = {};  // added to the program's environment
};

void PrintTo(const Ending& e, std::ostream* os) {
  *os << e.name;
}

Act Type(std::string keys) {
  return [keys](PtySession& s) { s.Send(keys); };
}
Act Nothing() {
  return [](PtySession&) {};
}
Act Send(int sig) {
  return [sig](PtySession& s) { s.Signal(sig); };
}
// bankedit's break key, by Ctrl-C or by SIGINT: "*Break*", then its key wait.
Act BankeditBreak(bool by_signal) {
  return [by_signal](PtySession& s) {
    if (by_signal) {
      s.Signal(SIGINT);
      ASSERT_TRUE(s.WaitForScreenContains(HitAnyKey));
    } else {
      ASSERT_TRUE(PressBreak(s));
    }
  };
}

// The fault shim fails the opening of `file` with EACCES.
std::map<std::string, std::string> OpenRefused(const std::string& file) {
  return {{"LD_PRELOAD", LibraryPath},
          {FileVariable, file},
          {SettingVariable, Setting({{Op::Open, "EACCES"}})},
          {"ASAN_OPTIONS", ChildAsanOptions()}};
}

const std::string Created = "Your Trivia.Cfg File Was Created!";

std::vector<Ending> Endings() {
  const ProcessStatus normal = ProcessStatus::Exited(0);
  const ProcessStatus broken = ProcessStatus::Exited(255);
  return {
      // bankedit.
      {"NormalEnd", "StartMenu", Type("3\r"), normal, ExitChoice, true},
      {"QuitFromTheEditorMenu", "EditorMenu", Type("4\r"), normal, Words(EditorMenuScreen, 9),
       true},
      {"FatalError", "ListMakerFatalReport", Nothing(), ProcessStatus::Exited(75),
       "Path/File access error", true},
      {"CtrlC", "StartMenu", BankeditBreak(false), normal, "*Break*", true},
      {"SigintActsAsBreak", "StartMenu", BankeditBreak(true), normal, "*Break*", true},
      {"Sigterm", "StartMenu", Send(SIGTERM), ProcessStatus::Exited(128 + SIGTERM), ExitChoice,
       false},
      {"Sighup", "StartMenu", Send(SIGHUP), ProcessStatus::Exited(128 + SIGHUP), ExitChoice, false},
      {"Sigquit", "StartMenu", Send(SIGQUIT), ProcessStatus::Signaled(SIGQUIT), ExitChoice, false},
      {"Sigusr1", "StartMenu", Send(SIGUSR1), ProcessStatus::Signaled(SIGUSR1), ExitChoice, false},
      {"Sigrtmin", "StartMenu", Send(SIGRTMIN), ProcessStatus::Signaled(SIGRTMIN), ExitChoice,
       false},
      {"Sigabrt", "StartMenu", Send(SIGABRT), ProcessStatus::Signaled(SIGABRT), ExitChoice, false},
      {"SigtermAtTheBreakKeyWait", "BreakKeyWait", Send(SIGTERM),
       ProcessStatus::Exited(128 + SIGTERM), std::string(HitAnyKey), false},
      // doorsetup.
      {"DoorsetupNormalEnd", "SetupTurns", Type(SampleAnswers[8] + "\r"), normal, Created, true},
      {"DoorsetupFatalError", "SetupBbsType", Type("3\r"), ProcessStatus::Exited(5),
       "Runtime error 5 at", true, OpenRefused("board.txt")},
      {"DoorsetupBreakKeyAtTheFirstScreen", "SetupBbsType", Type("\x1c"), broken,
       std::string(BreakMark), false},
      {"DoorsetupBreakKeyAtAQuestion", "SetupBbsName", Type("\x1c"), broken, std::string(BreakMark),
       false},
      {"DoorsetupSigintActsAsBreak", "SetupBbsName", Send(SIGINT), broken, std::string(BreakMark),
       false},
      {"DoorsetupSigterm", "SetupBbsName", Send(SIGTERM), ProcessStatus::Exited(128 + SIGTERM),
       "Enter name of BBS", false},
      {"DoorsetupSighup", "SetupBbsName", Send(SIGHUP), ProcessStatus::Exited(128 + SIGHUP),
       "Enter name of BBS", false},
      {"DoorsetupSigquit", "SetupBbsName", Send(SIGQUIT), ProcessStatus::Signaled(SIGQUIT),
       "Enter name of BBS", false},
      {"DoorsetupSigabrt", "SetupBbsName", Send(SIGABRT), ProcessStatus::Signaled(SIGABRT),
       "Enter name of BBS", false},
  };
}

class TerminalRestore : public testing::TestWithParam<Ending> {};

TEST_P(TerminalRestore, ModesAndScreenAreGivenBack) {
  const Ending& e = GetParam();
  const TourStop& stop = TourStopNamed(e.stop);
  TempDir dir;
  ChildSpec child = TourChild(stop, dir);
  child.limits.push_back({RLIMIT_CORE, 0});  // SIGQUIT and SIGABRT would dump core
  for (const auto& [name, value] : e.env) child.env[name] = value;
  TourSession tour = StartAt(stop, dir, child);
  ASSERT_TRUE(tour.reached);
  PtySession& s = *tour.session;
  EXPECT_TRUE(IsRaw(s.Modes()));

  e.act(s);
  if (testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(WaitExitPastKeyWait(s), e.status) << s.ScreenDump();

  EXPECT_TRUE(TerminalGivenBack(s));  // the cursor in the terminal's default shape again
  EXPECT_TRUE(NoAlternateScreen(s.Raw()));
  EXPECT_TRUE(s.WaitForScreenContains(e.last_text, milliseconds(0)));
  const std::optional<CursorState> given_back = CursorAsGivenBack(s);
  ASSERT_TRUE(given_back);
  EXPECT_EQ(given_back->col == 1, e.ends_in_column_1)
      << "the program's cursor at row " << given_back->row << ", column " << given_back->col;
  EXPECT_TRUE(PromptStartsOnALineOfItsOwn(s));
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalRestore, testing::ValuesIn(Endings()),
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
