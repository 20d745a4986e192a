#include "terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "common/signal_hold.h"
#include "terminal/emergency_restore.h"

namespace terminal {
namespace {

volatile std::sig_atomic_t g_break = 0;
volatile std::sig_atomic_t g_resize = 0;
// The wake-up pipe: an event's handler writes a byte to it after setting its flag, so that a wait
// that polls its reading end never sleeps through a flag set just before the wait began. Both
// ends are set before any handler is installed.
int g_wake_read = -1;
volatile std::sig_atomic_t g_wake_write = -1;

// Every handler keeps errno as it found it: the code it interrupted may be about to look at it.
class ErrnoKept {
 public:
  ErrnoKept() : saved_(errno) {}
  ~ErrnoKept() { errno = saved_; }
  ErrnoKept(const ErrnoKept&) = delete;
  ErrnoKept& operator=(const ErrnoKept&) = delete;

 private:
  int saved_;
};

void Wake() {
  if (g_wake_write >= 0) (void)!::write(g_wake_write, "", 1);  // a full pipe is readable already
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

// Gives the terminal back, then ends: SIGTERM and SIGHUP with status 128 + signal, every other
// signal by itself, as its default action would have ended the program. A hold
// (common::EndingSignalsHeld: a file or a screen update being written) keeps it waiting until
// nothing is left half done.
[[noreturn]] void OnEnding(int sig) {
  detail::EmergencyRestore();
  if (sig != SIGTERM && sig != SIGHUP) {
    Install(sig, SIG_DFL, 0);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::raise(sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);  // ends here
  }
  ::_exit(128 + sig);
}

// Handles `sig` as an ending signal unless it was ignored when the program started (under
// nohup, say): what the caller chose to ignore stays ignored. One call installs the handler and
// gives the old action, and an ignored signal gets its action back; the caller blocks the
// signals meanwhile, so that none ignored is taken for an ending one (setting SIG_IGN again
// discards it).
void InstallEndingUnlessIgnored(int sig) {
  struct sigaction action {};
  action.sa_handler = OnEnding;
  sigemptyset(&action.sa_mask);
  struct sigaction old {};
  if (sigaction(sig, &action, &old) == 0 && old.sa_handler == SIG_IGN) {
    sigaction(sig, &old, nullptr);
  }
}

void OnBreak(int) {
  const ErrnoKept kept;
  g_break = 1;
  Wake();
}
void OnResize(int) {
  const ErrnoKept kept;
  g_resize = 1;
  Wake();
}

// The stop happens inside the handler (SIGTSTP unblocked), so that the code after it also runs
// when the kernel drops the stop (an orphaned process group): the program then goes on in raw
// mode instead of running with the modes it gave back.
void OnStop(int) {
  const ErrnoKept kept;
  detail::RestoreWhileStopped();
  Install(SIGTSTP, SIG_DFL, 0);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // stops here, until SIGCONT
  Install(SIGTSTP, OnStop, SA_RESTART);
  detail::ReenterRaw();
  g_resize = 1;
  Wake();
}

void OnContinue(int) {
  const ErrnoKept kept;
  detail::ReenterRaw();
  Install(SIGTSTP, OnStop, SA_RESTART);
  g_resize = 1;  // the screen may have been used meanwhile: draw it again in full
  Wake();
}

// A crash still gives the terminal back, then takes its normal course.
void OnCrash(int sig) {
  const ErrnoKept kept;
  detail::EmergencyRestore();
  Install(sig, SIG_DFL, 0);
  ::raise(sig);
}

}  // namespace

void InstallSignalHandlers() {
  int wake[2];
  if (g_wake_read < 0 && ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    g_wake_read = wake[0];
    g_wake_write = wake[1];
  }
  // No SA_RESTART for the events: a waiting poll() must wake up and look at them.
  Install(SIGINT, OnBreak, 0);
  Install(SIGWINCH, OnResize, 0);
  Install(SIGTSTP, OnStop, SA_RESTART);
  Install(SIGCONT, OnContinue, SA_RESTART);
  IgnoreWriteStoppingSignals();
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  for (const int sig : common::EndingSignals()) {
    if (sig == SIGINT) continue;  // the break key
    if (sig == SIGTERM || sig == SIGHUP) {
      Install(sig, OnEnding, 0);
    } else {
      InstallEndingUnlessIgnored(sig);
    }
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) InstallEndingUnlessIgnored(sig);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  Install(SIGABRT, OnCrash, 0);
#if !defined(__SANITIZE_ADDRESS__)
  // The sanitizers report these themselves.
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) Install(sig, OnCrash, 0);
#endif
}

void IgnoreWriteStoppingSignals() {
  Install(SIGPIPE, SIG_IGN, 0);
  Install(SIGXFSZ, SIG_IGN, 0);
}

int EventWakeDescriptor() {
  return g_wake_read;
}

void DrainEventWakes() {
  if (g_wake_read < 0) return;
  char bytes[64];
  while (::read(g_wake_read, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes)) {
  }
}

bool TakeBreakRequest() {
  if (!g_break) return false;
  g_break = 0;
  return true;
}

bool TakeResize() {
  if (!g_resize) return false;
  g_resize = 0;
  return true;
}

}  // namespace terminal
