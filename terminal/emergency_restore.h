// The one piece of console state the signal handlers need: how to put the terminal back.
// Internal to the terminal library.
#pragma once

namespace terminal::detail {

// Async-signal-safe: resets attributes, shows the cursor with its default shape at the last
// noted position and restores the saved terminal modes. Does nothing when raw mode is off.
void EmergencyRestore();
// Puts raw mode back after the process was continued (SIGCONT).
void ReenterRaw();

}  // namespace terminal::detail
