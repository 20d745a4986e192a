#include "terminal/terminfo.h"

// <term.h> defines a macro for every capability name (lines, columns, bell, ...): it stays in
// this file.
#include <curses.h>
#include <term.h>

namespace terminal {

bool HasBackgroundColorErase(const char* term) {
  // setupterm would read TERM itself for a null or empty name.
  if (term == nullptr || *term == '\0') return false;
  // The terminal's own descriptor is not needed for a boolean capability; with errret given, an
  // unknown terminal is an error code, never a message or an exit.
  int error = 0;
  if (setupterm(term, -1, &error) != OK) return false;
  const bool bce = tigetflag("bce") > 0;
  del_curterm(set_curterm(nullptr));
  return bce;
}

}  // namespace terminal
