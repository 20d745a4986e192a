// Code page 437: the glyph of every code as Unicode, and the way back for typed text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace common {

// The Unicode glyph shown for a CP437 code. Codes 0 and 255 show as a blank.
char32_t Cp437Glyph(std::uint8_t code);

// The CP437 code of a typed Unicode character, if CP437 holds it. U+0000-U+001F and U+007F
// map to themselves (they are the Ctrl keys, not glyphs); U+2302, the glyph of code 127, is 127
// too. The glyphs of codes 1-31 are not taken back.
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);

// Appends `ch` to `out` in UTF-8.
void AppendUtf8(std::string& out, char32_t ch);

}  // namespace common
