// The event handlers leave errno as they found it, even when their own system calls fail: the
// wake-up pipe is filled first, so that each handler's write to it fails with EAGAIN.
#include "terminal/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace terminal {
namespace {

// Raises SIGWINCH until the wake-up pipe holds all it can (the next write would fail).
void FillWakePipe() {
  const int wake = EventWakeDescriptor();
  ASSERT_GE(wake, 0);
  const int capacity = fcntl(wake, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  for (int queued = 0; queued < capacity;) {
    raise(SIGWINCH);
    ASSERT_EQ(ioctl(wake, FIONREAD, &queued), 0);
  }
}

// Raises `sig` with errno set and says whether errno came back unchanged. SIGTSTP stops the
// process inside its handler: it runs in a child the test continues.
bool ErrnoKeptAcross(int sig) {
  if (sig != SIGTSTP) {
    errno = EDOM;
    raise(sig);
    return errno == EDOM;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);  // a group of its own, whose parent is outside it: the stop is not dropped
    errno = EDOM;
    raise(SIGTSTP);
    _exit(errno == EDOM ? 0 : 1);
  }
  int status = 0;
  if (waitpid(pid, &status, WUNTRACED) != pid) return false;
  if (WIFSTOPPED(status)) {
    kill(pid, SIGCONT);
    if (waitpid(pid, &status, 0) != pid) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SignalHandlers, EachEventHandlerKeepsErrno) {
  InstallSignalHandlers();
  FillWakePipe();
  for (const int sig : {SIGINT, SIGWINCH, SIGCONT, SIGTSTP}) {
    EXPECT_TRUE(ErrnoKeptAcross(sig)) << strsignal(sig);
  }
  DrainEventWakes();
  TakeBreakRequest();
  TakeResize();
}

}  // namespace
}  // namespace terminal
