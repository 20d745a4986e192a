// A crash while bankedit or doorsetup waits for a key: SIGABRT, and SIGSEGV, SIGBUS, SIGFPE and
// SIGILL where the programs handle them (skipped under the address sanitizer, which reports those
// itself), sent at a line prompt and at a key wait of each program. The terminal is given back
// as it was found (its modes, the attributes reset, the cursor visible in its default shape and
// where the program last showed it, then a line break when that was not column 1, for the
// shell's prompt) and then the program dies by that very signal, as a crash would end it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/terminal_end.h"
#include "tests/support/prompt_tour.h"
#include "tests/support/terminal_checks.h"

namespace testkit {
namespace {

struct CrashSignal {
  int sig;
  const char* name;
};

constexpr CrashSignal CrashSignals[] = {{SIGABRT, "Sigabrt"},
                                        {SIGSEGV, "Sigsegv"},
                                        {SIGBUS, "Sigbus"},
                                        {SIGFPE, "Sigfpe"},
                                        {SIGILL, "Sigill"}};

// Whether the programs handle `sig` in this build: the address sanitizer takes all but SIGABRT.
bool ProgramsHandle(int sig) {
#if defined(__SANITIZE_ADDRESS__)
  return sig == SIGABRT;
#else
  (void)sig;
  return true;
#endif
}

// Where each program waits: bankedit at its start menu's line and at the key wait after the
// break key; doorsetup at its first screen's number and at its first question.
constexpr const char* Stops[] = {"StartMenu", "BreakKeyWait", "SetupBbsType", "SetupBbsName"};

struct CrashCase {
  const TourStop* stop;
  CrashSignal signal;
};

void PrintTo(const CrashCase& c, std::ostream* os) {
  *os << c.stop->name << " " << c.signal.name;
}

std::vector<CrashCase> CrashCases() {
  std::vector<CrashCase> cases;
  for (const char* stop : Stops) {
    for (const CrashSignal& signal : CrashSignals) cases.push_back({&TourStopNamed(stop), signal});
  }
  return cases;
}

class CrashAtAWait : public testing::TestWithParam<CrashCase> {};

TEST_P(CrashAtAWait, TerminalGivenBackThenDiesByTheSignal) {
  const TourStop& stop = *GetParam().stop;
  const int sig = GetParam().signal.sig;
  if (!ProgramsHandle(sig)) {
    GTEST_SKIP() << "the address sanitizer reports SIGSEGV, SIGBUS, SIGFPE and SIGILL itself";
  }
  TempDir dir;
  ChildSpec child = TourChild(stop, dir);
  child.limits.push_back({RLIMIT_CORE, 0});  // the default action dumps core
  TourSession tour = StartAt(stop, dir, child);
  ASSERT_TRUE(tour.reached);
  PtySession& s = *tour.session;
  ASSERT_TRUE(HoldsTerminal(s));
  const CursorState waiting = s.Cursor();

  s.Signal(sig);
  EXPECT_EQ(s.WaitExit(), ProcessStatus::Signaled(sig)) << s.ScreenDump();
  EXPECT_TRUE(TerminalGivenBack(s)) << s.ScreenDump();
  EXPECT_TRUE(NoAlternateScreen(s.Raw()));
  const std::optional<CursorState> left = CursorAsGivenBack(s);
  ASSERT_TRUE(left) << s.ScreenDump();
  EXPECT_EQ(left->row, waiting.row) << s.ScreenDump();
  EXPECT_EQ(left->col, waiting.col) << s.ScreenDump();
  EXPECT_TRUE(PromptStartsOnALineOfItsOwn(s));
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, CrashAtAWait, testing::ValuesIn(CrashCases()),
                         [](const auto& info) {
                           return info.param.stop->name + info.param.signal.name;
                         });

}  // namespace
}  // namespace testkit
