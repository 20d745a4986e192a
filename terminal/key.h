// A key as the programs see it, decoded from what the terminal sends.
#pragma once

#include <cstdint>

namespace terminal {

enum class KeyKind {
  Char,       // `code` holds a CP437 code 0-255; 1-31 are the Ctrl keys as typed, 127 the glyph
  Backspace,  // the Backspace key (the DEL byte a terminal sends for it)
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  Insert,
  Delete,
  PageUp,
  PageDown,
  Function,  // `code` holds the function key number 1-12
  ShiftTab,
  Alt,         // Alt with a key: `code` holds the CP437 code of the key
  Unmapped,    // a typed character that CP437 cannot hold: a key with no meaning
  Break,       // SIGINT from outside: each program treats it as its break key
  EndOfInput,  // redirected input is used up
};

struct Key {
  KeyKind kind = KeyKind::Char;
  std::uint8_t code = 0;
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  friend bool operator==(const Key&, const Key&) = default;
};

inline Key CharKey(std::uint8_t code) {
  return Key{KeyKind::Char, code};
}

}  // namespace terminal
