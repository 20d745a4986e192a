/*
 * Judges whether a program holds the terminal in raw mode and whether it hands it back as it found
 * it. The evidence is the termios modes, the raw bytes the program wrote and the cursor of the
 * session. The smaller checks explain their failures in words, and the check for a terminal given
 * back gathers several of them into one message.
 */
#include "tests/support/terminal_checks.h"

#include <sstream>

#include "tests/support/pty_session.h"

namespace testkit {
namespace {

std::string Octal(tcflag_t flags) {
  std::ostringstream out;
  out << std::oct << flags;
  return out.str();
}

}  // namespace

testing::AssertionResult SameModes(const struct termios& want, const struct termios& got) {
  std::string diff;
  // Adds one part to the message for a field that differs, as in " c_lflag 105073 -> 105061", and
  // nothing for an equal one.
  auto flag = [&](const char* name, tcflag_t w, tcflag_t g) {
    if (w != g) diff += std::string(" ") + name + " " + Octal(w) + " -> " + Octal(g);
  };
  flag("c_iflag", want.c_iflag, got.c_iflag);
  flag("c_oflag", want.c_oflag, got.c_oflag);
  flag("c_cflag", want.c_cflag, got.c_cflag);
  flag("c_lflag", want.c_lflag, got.c_lflag);
  for (int i = 0; i < NCCS; ++i) {
    if (want.c_cc[i] != got.c_cc[i]) {
      diff += " c_cc[" + std::to_string(i) + "] " + std::to_string(want.c_cc[i]) + " -> " +
              std::to_string(got.c_cc[i]);
    }
  }
  if (diff.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "modes differ:" << diff;
}

testing::AssertionResult IsRaw(const struct termios& t) {
  // ONLCR and OCRNL act only while OPOST is set, so either one left on without OPOST still counts
  // as raw.
  const bool output_translates = (t.c_oflag & OPOST) && (t.c_oflag & (ONLCR | OCRNL));
  if (!(t.c_lflag & (ECHO | ICANON | ISIG)) && !(t.c_iflag & (ICRNL | INLCR | IGNCR)) &&
      !output_translates) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "not raw: lflag " << Octal(t.c_lflag) << " iflag "
                                     << Octal(t.c_iflag) << " oflag " << Octal(t.c_oflag);
}

testing::AssertionResult EndsWithReset(const std::string& raw) {
  // Searching from the end finds the last reset; earlier ones may be ordinary colour changes
  // between drawn text.
  const size_t reset = raw.rfind("\x1b[0m");
  if (reset == std::string::npos) return testing::AssertionFailure() << "no ESC[0m at all";
  const std::string tail = raw.substr(reset);
  for (const char* needed : {"\x1b[?25h", "\x1b[0 q"}) {
    if (tail.find(needed) == std::string::npos) {
      // Adding 1 skips the escape byte, so the message stays printable.
      return testing::AssertionFailure()
             << "no ESC" << (needed + 1)
             << " after the last ESC[0m; tail: " << testing::PrintToString(tail);
    }
  }
  // The tail without its CSI sequences and the moves of the cursor to where it stands (a
  // carriage return, a line feed, a backspace): nothing drawn may remain.
  std::string rest;
  for (size_t i = 0; i < tail.size(); ++i) {
    if (tail[i] == '\x1b' && i + 1 < tail.size() && tail[i + 1] == '[') {
      // Steps past ESC and the bracket, then on to the final byte, which lies in 0x40 to 0x7e. In
      // ESC[?25h the scan passes ?, 2 and 5 and stops on h, and the loop's own ++i moves beyond
      // it. An ESC without a bracket is not skipped and counts as drawn.
      i += 2;
      while (i < tail.size() && !(tail[i] >= 0x40 && tail[i] <= 0x7e)) ++i;
      continue;
    }
    if (tail[i] == '\r' || tail[i] == '\n' || tail[i] == '\b') continue;
    rest += tail[i];
  }
  if (!rest.empty()) {
    return testing::AssertionFailure() << "drawn after the reset: " << testing::PrintToString(rest);
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult NoAlternateScreen(const std::string& raw) {
  for (const char* seq : {"\x1b[?1049h", "\x1b[?47h", "\x1b[?1047h"}) {
    if (raw.find(seq) != std::string::npos) {
      return testing::AssertionFailure() << "alternate screen ESC" << (seq + 1);
    }
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult TerminalGivenBack(const PtySession& s) {
  std::string problems;  // every check is made, so that one failure shows all that is wrong
  // The modes from the start of the session are the wanted side, so a difference reads as before
  // -> after.
  if (testing::AssertionResult modes = SameModes(s.InitialModes(), s.Modes()); !modes) {
    problems += std::string("\n") + modes.message();
  }
  if (testing::AssertionResult reset = EndsWithReset(s.Raw()); !reset) {
    problems += std::string("\n") + reset.message();
  }
  const CursorState cursor = s.Cursor();
  if (!cursor.visible) problems += "\nthe cursor is hidden";
  if (cursor.shape != CursorShape::Block) problems += "\nthe cursor is not a block";
  if (problems.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the terminal is not given back:" << problems;
}

bool HoldsTerminal(const PtySession& s) {
  // The order matters: the modes are asked for only while the session has not ended.
  return !s.ended() && IsRaw(s.Modes());
}

bool RedrawnInRawMode(const PtySession& s, std::size_t from, std::string_view drawn) {
  // The search starts at offset `from` of the raw output, so the same text drawn earlier does not
  // count. An offset beyond the output finds nothing and gives false.
  return IsRaw(s.Modes()) && s.Raw().find(drawn, from) != std::string::npos;
}

}  // namespace testkit
