// The one piece of console state the signal handlers need: how to put the terminal back.
// Internal to the terminal library.
#pragma once

namespace terminal::detail {

// Async-signal-safe: resets attributes, shows the cursor with its default shape at the last
// noted position, then a line break (CR LF) unless that position is in the first column, so
// the shell's prompt starts on a line of its own, and restores the saved terminal modes. For a
// program that ends (a signal, exit, a crash). Does nothing when raw mode is off.
void EmergencyRestore();
// The same for a program that is stopped (SIGTSTP) and will draw its screen again when
// continued: the cursor stays where it stood, with no line break.
void RestoreWhileStopped();
// Puts raw mode back after the process was continued (SIGCONT).
void ReenterRaw();

}  // namespace terminal::detail
