// Holding signals back: the ending signals wait while any hold lives, in whatever order the holds
// end, and arrive once the last is gone; a mask changed meanwhile for other signals stays.
#include "common/signal_hold.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace {

bool Blocked(int sig) {
  sigset_t now;
  sigprocmask(SIG_SETMASK, nullptr, &now);
  return sigismember(&now, sig) == 1;
}

TEST(SignalHold, EveryEndingSignalIsHeldAndNoCrashSignal) {
  const common::EndingSignalsHeld held;
  for (const int sig : common::EndingSignals()) EXPECT_TRUE(Blocked(sig)) << strsignal(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) EXPECT_TRUE(Blocked(sig)) << sig;
  for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTSTP, SIGCONT, SIGWINCH,
                        SIGPIPE, SIGXFSZ, SIGCHLD}) {
    EXPECT_FALSE(Blocked(sig)) << strsignal(sig);
    EXPECT_EQ(std::count(common::EndingSignals().begin(), common::EndingSignals().end(), sig), 0);
  }
}

TEST(SignalHold, HoldsEndingInAnyOrderLetGoOnlyWithTheLast) {
  {
    std::optional<common::EndingSignalsHeld> first(std::in_place);
    std::optional<common::EndingSignalsHeld> second(std::in_place);
    first.reset();  // not the last one: still held
    EXPECT_TRUE(Blocked(SIGTERM));
    second.reset();
    EXPECT_FALSE(Blocked(SIGTERM));
  }
  // A signal the caller held itself before the first hold stays held after the last.
  sigset_t hup;
  sigemptyset(&hup);
  sigaddset(&hup, SIGHUP);
  {
    const common::SignalsHeld own(hup);
    { const common::EndingSignalsHeld held; }
    EXPECT_TRUE(Blocked(SIGHUP));
    EXPECT_FALSE(Blocked(SIGTERM));
  }
  EXPECT_FALSE(Blocked(SIGHUP));
}

TEST(SignalHold, SignalsHeldGivesTheMaskFromBefore) {
  sigset_t winch;
  sigemptyset(&winch);
  sigaddset(&winch, SIGWINCH);
  const common::SignalsHeld held(winch);
  EXPECT_TRUE(Blocked(SIGWINCH));
  EXPECT_EQ(sigismember(&held.previous(), SIGWINCH), 0);
}

// In a child with the default actions: a SIGTERM sent during the hold ends the process only when
// the hold goes, after the work inside it was done.
TEST(SignalHold, AnEndingSignalSentDuringAHoldEndsTheProcessAfterIt) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(report[0]);
    signal(SIGTERM, SIG_DFL);
    {
      const common::EndingSignalsHeld held;
      kill(getpid(), SIGTERM);
      (void)!write(report[1], "done", 4);
    }
    (void)!write(report[1], " and after", 10);  // must not happen
    _exit(0);
  }
  close(report[1]);
  std::string said;
  char buffer[32];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(said, "done");
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
