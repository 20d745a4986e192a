// Signals as events for the programs' own loops. The handlers only set flags and wake the wait
// (and, for the ending signals, restore the terminal and end the process; a file write or a
// screen update holds them back with common::EndingSignalsHeld).
#pragma once

namespace terminal {

// Installs the handlers: SIGINT (the break key), SIGWINCH (redraw), SIGTERM and SIGHUP (restore
// the terminal, end with 128 + signal), SIGTSTP/SIGCONT (restore while stopped), every other
// signal that would end the process (restore the terminal, then end by that signal; one that
// was ignored at the start stays ignored), the crash signals (restore, then their normal
// course), and IgnoreWriteStoppingSignals.
void InstallSignalHandlers();

// SIGPIPE and SIGXFSZ ignored: a write they would stop (a closed pipe, a file-size limit) fails
// instead (EPIPE, EFBIG) and is reported like a full disk. Every path of both programs sets it,
// the ones that never touch a terminal included.
void IgnoreWriteStoppingSignals();

// Readable once an event signal (SIGINT, SIGWINCH, the end of a stop) has come since the last
// DrainEventWakes: a wait polls it beside its input, then looks at the flags below. -1 before
// InstallSignalHandlers (or when no pipe could be had: the wait then wakes by EINTR alone).
int EventWakeDescriptor();
void DrainEventWakes();

// True once per SIGINT received since the last call.
bool TakeBreakRequest();
// True once per SIGWINCH received since the last call.
bool TakeResize();

}  // namespace terminal
