// What the terminal's description (its terminfo entry, named by TERM) says about it, as far as
// the renderer needs to know.
#pragma once

namespace terminal {

// Whether the terminal named `term` fills erased cells, and the rows a scroll brings in, with the
// current background colour (terminfo's `bce`), as the terminfo library reads its entry. False
// for an unknown terminal and for none (`term` null or empty).
bool HasBackgroundColorErase(const char* term);

}  // namespace terminal
