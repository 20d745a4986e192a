// Holding signals back while something must not be cut short. One mechanism for every caller, in
// one of two ways: a program without handlers of its own has the signals blocked, so that they wait
// in the kernel; a program whose handlers ask DeferredWhileHeld first (the terminal programs) has
// them noted by the handler and taken when the hold ends, which costs no system call: a hold is
// taken around every screen update.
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

// While one of these lives, the ending signals wait: a record or a file being written is finished
// (or put back, or removed) first, and the ending happens when the last hold goes. Holds may end in
// any order. Holds taken while a hold lives are taken the same way as the first.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
};

// Tells the holds from now on that every ending signal is either ignored or handled by a handler
// that calls DeferredWhileHeld first. Set outside any hold.
void SetEndingHandlersDefer(bool defer);

// For an ending signal's handler (async-signal-safe): true when a hold lives and the holds were
// told so; the signal is then noted, and raised again when the last hold ends (the first one
// noted, should several come).
bool DeferredWhileHeld(int sig);

}  // namespace common
