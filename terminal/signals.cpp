#include "terminal/signals.h"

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

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

// Gives the terminal back, then ends: SIGTERM and SIGHUP with status 128 + signal, every other
// signal by itself, as its default action would have ended the program.
[[noreturn]] void EndBySignal(int sig) {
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

// A hold (common::EndingSignalsHeld) keeps these signals blocked while a file is written, so the
// handler only runs once nothing is left half done.
void OnEnding(int sig) {
  EndBySignal(sig);
}

// Handles `sig` as an ending signal unless it was ignored when the program started (under
// nohup, say): what the caller chose to ignore stays ignored.
void InstallEndingUnlessIgnored(int sig) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
  Install(sig, OnEnding, 0);
}

void OnBreak(int) {
  g_break = 1;
}
void OnResize(int) {
  g_resize = 1;
}

// The stop happens inside the handler (SIGTSTP unblocked), so that the code after it also runs
// when the kernel drops the stop (an orphaned process group): the program then goes on in raw
// mode instead of running with the modes it gave back.
void OnStop(int) {
  const int saved_errno = errno;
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
  errno = saved_errno;
}

void OnContinue(int) {
  detail::ReenterRaw();
  Install(SIGTSTP, OnStop, SA_RESTART);
  g_resize = 1;  // the screen may have been used meanwhile: draw it again in full
}

// A crash still gives the terminal back, then takes its normal course.
void OnCrash(int sig) {
  detail::EmergencyRestore();
  Install(sig, SIG_DFL, 0);
  ::raise(sig);
}

}  // namespace

void InstallSignalHandlers() {
  // No SA_RESTART for the events: a waiting poll() must wake up and look at them.
  Install(SIGINT, OnBreak, 0);
  Install(SIGWINCH, OnResize, 0);
  Install(SIGTSTP, OnStop, SA_RESTART);
  Install(SIGCONT, OnContinue, SA_RESTART);
  Install(SIGPIPE, SIG_IGN, 0);
  Install(SIGXFSZ, SIG_IGN, 0);
  for (const int sig : common::EndingSignals()) {
    if (sig == SIGINT) continue;  // the break key
    if (sig == SIGTERM || sig == SIGHUP) {
      Install(sig, OnEnding, 0);
    } else {
      InstallEndingUnlessIgnored(sig);
    }
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) InstallEndingUnlessIgnored(sig);
  Install(SIGABRT, OnCrash, 0);
#if !defined(__SANITIZE_ADDRESS__)
  // The sanitizers report these themselves.
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) Install(sig, OnCrash, 0);
#endif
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
