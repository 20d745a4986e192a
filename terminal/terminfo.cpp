#include "terminal/terminfo.h"

#include <dlfcn.h>

// <term.h> defines a macro for every capability name (lines, columns, bell, ...): it stays in
// this file. Only its declarations are used: the library is loaded here, when asked.
#include <curses.h>
#include <term.h>

namespace terminal {

const char* const TerminfoLibrary = ZANDORO_TINFO_SONAME;

bool HasBackgroundColorErase(const char* term, const char* library) {
  if (term == nullptr || *term == '\0') return false;
  // Loaded only now, when there is a terminal to ask about, and then kept, as a linked library
  // would be (a second load is the same library): the library keeps what it read of the
  // terminal database, which an unload would leave behind unreachable. A library that is
  // missing or lacks what is asked of it leaves the terminal unknown.
  void* const tinfo = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (tinfo == nullptr) return false;
  const auto setup = reinterpret_cast<decltype(&setupterm)>(::dlsym(tinfo, "setupterm"));
  const auto flag = reinterpret_cast<decltype(&tigetflag)>(::dlsym(tinfo, "tigetflag"));
  const auto set = reinterpret_cast<decltype(&set_curterm)>(::dlsym(tinfo, "set_curterm"));
  const auto del = reinterpret_cast<decltype(&del_curterm)>(::dlsym(tinfo, "del_curterm"));
  bool bce = false;
  // The terminal's own descriptor is not needed for a boolean capability; with errret given, an
  // unknown terminal is an error code, never a message or an exit.
  int error = 0;
  if (setup != nullptr && flag != nullptr && set != nullptr && del != nullptr &&
      setup(term, -1, &error) == OK) {
    bce = flag("bce") > 0;
    del(set(nullptr));
  }
  return bce;
}

}  // namespace terminal
