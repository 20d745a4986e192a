// Holding signals back while something must not be cut short: the ending signals are blocked, so
// that they wait in the kernel, and let go when the last hold ends.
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
// any order.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
};

}  // namespace common
