// What the terminal's description (its terminfo entry, named by TERM) says about it, as far as
// the renderer needs to know.
#pragma once

namespace terminal {

// The terminfo library's soname, as the build found it.
extern const char* const TerminfoLibrary;

// Whether the terminal named `term` fills erased cells, and the rows a scroll brings in, with the
// current background colour (terminfo's `bce`), as the terminfo library (`library`, loaded at
// the first question) reads its entry. False for an unknown terminal, for none
// (`term` null or empty) and when the library cannot be loaded.
bool HasBackgroundColorErase(const char* term, const char* library = TerminfoLibrary);

}  // namespace terminal
