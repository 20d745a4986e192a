// What the terminal's description (its terminfo entry, named by TERM) says about it, as far as
// the programs need to know.
#pragma once

namespace terminal {

struct TerminalFacts {
  bool described = false;               // TERM names an entry of the terminfo database
  bool addresses_cursor = false;        // the entry can move the cursor anywhere (`cup`)
  bool background_color_erase = false;  // erased cells, and the rows a scroll brings in, take
                                        // the current background colour (`bce`)
};

// The facts of the terminal named `term`, as the terminfo library reads its entry; none for an
// unknown terminal and for none (`term` null or empty).
TerminalFacts DescribeTerminal(const char* term);

}  // namespace terminal
