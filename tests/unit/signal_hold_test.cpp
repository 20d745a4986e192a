// Holding signals back: the ending signals wait while any hold lives, in whatever order the holds
// end, and arrive once the last is gone; a mask changed meanwhile for other signals stays.
#include "common/signal_hold.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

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
  sigset_t before;
  sigprocmask(SIG_BLOCK, &hup, &before);
  { const common::EndingSignalsHeld held; }
  EXPECT_TRUE(Blocked(SIGHUP));
  EXPECT_FALSE(Blocked(SIGTERM));
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// What a child wrote to its pipe, and how it ended.
struct ChildEnd {
  std::string said;
  int status = 0;
};

template <typename Body>
ChildEnd RunInChild(Body body) {
  int report[2];
  if (pipe(report) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    body(report[1]);
    _exit(0);
  }
  close(report[1]);
  ChildEnd end;
  char buffer[64];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) end.said.append(buffer, n);
  close(report[0]);
  waitpid(pid, &end.status, 0);
  return end;
}

void Say(int fd, const char* text) {
  (void)!write(fd, text, strlen(text));
}

// An ending signal sent during a hold ends the process only when the last hold goes, after the
// work inside it was done.
TEST(SignalHold, AnEndingSignalSentDuringHoldsEndsTheProcessAfterTheLast) {
  struct Case {
    const char* name;
    std::vector<int> sent;
    int ends_by;
  };
  const Case cases[] = {
      {"one signal", {SIGTERM}, SIGTERM},
      {"two signals", {SIGHUP, SIGTERM}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildEnd end = RunInChild([&c](int report) {
      signal(SIGTERM, SIG_DFL);
      signal(SIGHUP, SIG_DFL);
      {
        std::optional<common::EndingSignalsHeld> outer(std::in_place);
        {
          const common::EndingSignalsHeld inner;
          for (const int sig : c.sent) kill(getpid(), sig);
          Say(report, "done ");
        }
        Say(report, "inner ");
        outer.reset();
        Say(report, "outer ");  // must not happen: the last hold ended the process
      }
      Say(report, "and after");  // must not happen
    });
    EXPECT_EQ(end.said, "done inner ");
    ASSERT_TRUE(WIFSIGNALED(end.status));
    // Both pending: which the kernel delivers first is its own choice.
    if (c.ends_by != 0) {
      EXPECT_EQ(WTERMSIG(end.status), c.ends_by);
    }
  }
}

}  // namespace
