#include "terminal/signals.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "terminal/emergency_restore.h"

namespace terminal {
namespace {

volatile std::sig_atomic_t g_break = 0;
volatile std::sig_atomic_t g_resize = 0;
volatile std::sig_atomic_t g_deferred = 0;
volatile std::sig_atomic_t g_pending_end = 0;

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

void OnEnding(int sig) {
  if (g_deferred > 0) {
    g_pending_end = sig;
    return;
  }
  EndBySignal(sig);
}

// The signals besides SIGTERM and SIGHUP whose default action ends the process (the crash
// signals have their own handler). SIGPIPE and SIGXFSZ are not among them: they are ignored,
// so that a broken pipe or a file-size limit comes back as a failed write.
constexpr int OtherEndingSignals[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM, SIGPROF,
                                      SIGXCPU, SIGTRAP, SIGSYS,  SIGSTKFLT, SIGPWR,    SIGIO};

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
  detail::EmergencyRestore();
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
  Install(SIGTERM, OnEnding, 0);
  Install(SIGHUP, OnEnding, 0);
  Install(SIGTSTP, OnStop, SA_RESTART);
  Install(SIGCONT, OnContinue, SA_RESTART);
  Install(SIGPIPE, SIG_IGN, 0);
  Install(SIGXFSZ, SIG_IGN, 0);
  for (int sig : OtherEndingSignals) InstallEndingUnlessIgnored(sig);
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

EndingDeferred::EndingDeferred() {
  g_deferred = g_deferred + 1;
}

EndingDeferred::~EndingDeferred() {
  g_deferred = g_deferred - 1;
  if (g_deferred == 0 && g_pending_end != 0) EndBySignal(g_pending_end);
}

}  // namespace terminal
