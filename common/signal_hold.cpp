#include "common/signal_hold.h"

#include <array>
#include <atomic>
#include <csignal>

namespace common {
namespace {

constexpr std::array<int, 15> Ending = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,
                                        SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                        SIGTRAP, SIGSYS,  SIGSTKFLT, SIGPWR,  SIGIO};

// The holds alive, how the first was taken, and the mask from before it: only the main flow takes
// holds, never a signal handler; a handler only reads the count and notes its signal.
volatile std::sig_atomic_t g_holds = 0;
volatile std::sig_atomic_t g_deferred = 0;  // the ending signal noted during the holds, or 0
// Read by the handlers too: set before the count that makes them look at it.
volatile std::sig_atomic_t g_held_by_mask = 0;
bool g_handlers_defer = false;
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

// Made once: a hold is taken around every record written and every screen update.
static const sigset_t& EndingSet() {
  static const sigset_t ending = EndingSignalSet();
  return ending;
}

EndingSignalsHeld::EndingSignalsHeld() {
  if (g_holds > 0) {
    g_holds = g_holds + 1;
    return;
  }
  g_held_by_mask = !g_handlers_defer;
  if (g_held_by_mask) sigprocmask(SIG_BLOCK, &EndingSet(), &g_before_holds);
  g_holds = 1;
  // The count is set before the work it guards begins.
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

EndingSignalsHeld::~EndingSignalsHeld() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_holds = g_holds - 1;
  if (g_holds > 0) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (!g_held_by_mask) {
    // A signal that comes from here on finds no hold and is handled at once.
    const int sig = g_deferred;
    if (sig != 0) {
      g_deferred = 0;
      ::raise(sig);
    }
    return;
  }
  // Only the ending signals are let go: any other mask change made meanwhile stays.
  const sigset_t& ending = EndingSet();
  sigset_t release;
  sigemptyset(&release);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&ending, sig) == 1 && sigismember(&g_before_holds, sig) == 0) {
      sigaddset(&release, sig);
    }
  }
  sigprocmask(SIG_UNBLOCK, &release, nullptr);
}

void SetEndingHandlersDefer(bool defer) {
  g_handlers_defer = defer;
}

bool DeferredWhileHeld(int sig) {
  if (g_holds == 0 || g_held_by_mask) return false;
  if (g_deferred == 0) g_deferred = sig;
  return true;
}

}  // namespace common
