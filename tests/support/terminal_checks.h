// What a terminal looks like while a program under test holds it and after the program has
// given it back: its modes compared flag by flag, raw mode, and the last bytes written. Usable
// for any program run in a PtySession.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace testkit {

class PtySession;

// The four flag words and every control character match.
testing::AssertionResult SameModes(const struct termios& want, const struct termios& got);

// No echo, no canonical input, no signals from keys, no CR/NL translation either way; the
// failure names the flag words.
testing::AssertionResult IsRaw(const struct termios& t);

// After the last SGR reset the pty received the visible cursor and the default cursor shape,
// and only control sequences: nothing was drawn after it.
testing::AssertionResult EndsWithReset(const std::string& raw);

// The alternate screen was never switched on.
testing::AssertionResult NoAlternateScreen(const std::string& raw);

// The program has given the terminal back as it found it: the pty's first modes, the reset as
// its last output, the cursor visible in the terminal's default (block) shape.
testing::AssertionResult TerminalGivenBack(const PtySession& s);

// The program is running and holds the terminal in raw mode. A key sent once this is false may
// reach a terminal already given back, where it is echoed after the program's last output or
// turned into a signal.
bool HoldsTerminal(const PtySession& s);

// The terminal is in raw mode and `drawn` stands in the bytes written after offset `from`.
bool RedrawnInRawMode(const PtySession& s, std::size_t from, std::string_view drawn);

}  // namespace testkit
