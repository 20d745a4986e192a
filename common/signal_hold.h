// Holding signals back while something must not be cut short. One mechanism for every caller: the
// signals are blocked, so that they wait in the kernel whether or not the program has handlers for
// them, and are taken when the hold ends.
#pragma once

#include <signal.h>

#include <span>

namespace common {

// The signals whose default action ends the process, the crash signals aside (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT must never wait): SIGTERM, SIGHUP, SIGINT, SIGQUIT and the others, and
// the real-time signals. SIGPIPE and SIGXFSZ are not among them: the programs ignore them, so
// that a write they would stop fails instead.
std::span<const int> EndingSignals();  // without the real-time ones, which are not constants
sigset_t EndingSignalSet();            // with them

// Blocks `held` while it lives; `previous()` is the mask from before, the one to wait with.
class SignalsHeld {
 public:
  explicit SignalsHeld(const sigset_t& held);
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

  const sigset_t& previous() const { return previous_; }

 private:
  sigset_t previous_;
};

// While one of these lives, the ending signals wait: a record or a file being written is finished
// (or put back, or removed) first, and the ending happens when the last hold goes. Holds may end in
// any order.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
};

}  // namespace common
