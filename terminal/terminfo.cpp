#include "terminal/terminfo.h"

// <term.h> defines a macro for every capability name (lines, columns, bell, ...): it stays in
// this file.
#include <curses.h>
#include <term.h>

namespace terminal {

TerminalFacts DescribeTerminal(const char* term) {
  // setupterm would read TERM itself for a null or empty name.
  if (term == nullptr || *term == '\0') return {};
  // The terminal's own descriptor is not needed to read capabilities; with errret given, an
  // unknown terminal is an error code, never a message or an exit.
  int error = 0;
  if (setupterm(term, -1, &error) != OK) return {};
  // Null when the entry lacks it (the other failure, -1, is for a name that is no string
  // capability, which cup is).
  const char* cup = tigetstr("cup");
  const TerminalFacts facts{.described = true,
                            .addresses_cursor = cup != nullptr,
                            .background_color_erase = tigetflag("bce") > 0};
  del_curterm(set_curterm(nullptr));
  return facts;
}

}  // namespace terminal
