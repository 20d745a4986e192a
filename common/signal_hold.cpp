#include "common/signal_hold.h"

#include <array>
#include <csignal>

namespace common {
namespace {

constexpr std::array<int, 15> Ending = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,
                                        SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                        SIGTRAP, SIGSYS,  SIGSTKFLT, SIGPWR,  SIGIO};

// The holds alive and the mask from before the first. Only the main flow takes holds, never a
// signal handler.
int g_holds = 0;
sigset_t g_before_holds;

}  // namespace

std::span<const int> EndingSignals() {
  return Ending;
}

sigset_t EndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : Ending) sigaddset(&set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  return set;
}

EndingSignalsHeld::EndingSignalsHeld() {
  if (g_holds++ > 0) return;
  const sigset_t ending = EndingSignalSet();
  sigprocmask(SIG_BLOCK, &ending, &g_before_holds);
}

EndingSignalsHeld::~EndingSignalsHeld() {
  if (--g_holds > 0) return;
  // Only the ending signals are let go: any other mask change made meanwhile stays.
  const sigset_t ending = EndingSignalSet();
  sigset_t release;
  sigemptyset(&release);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&ending, sig) == 1 && sigismember(&g_before_holds, sig) == 0) {
      sigaddset(&release, sig);
    }
  }
  sigprocmask(SIG_UNBLOCK, &release, nullptr);
}

}  // namespace common
