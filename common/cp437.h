// Code page 437: the glyph of every code as Unicode, and the way back from a glyph to its code,
// for a text (every code) and for typed text (the Ctrl codes typed as themselves).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/utf8.h"  // a glyph goes to the terminal, or into a text, in UTF-8: AppendUtf8

namespace common {

// The Unicode glyph shown for a CP437 code. Codes 0 and 255 show as a blank.
char32_t Cp437Glyph(std::uint8_t code);

// The glyph that names `code` alone, so that the code is found again from it: the glyph shown,
// except that 255 is U+00A0 (a no-break space, which shows as a blank) and code 0 has none (the
// blank is the glyph of code 32).
std::optional<char32_t> Cp437OwnGlyph(std::uint8_t code);

// The glyph a text writes for `code`: its own glyph, and for code 0, which has none, the blank.
char32_t Cp437TextGlyph(std::uint8_t code);

// Appends the codes of `text` to `out` as UTF-8 text, each as its own glyph and 0 as a blank:
// the codes that act on a screen (7, 10, 13, 27, ...) become glyphs too, so the text holds no
// control byte, and printable ASCII stays as it is.
void AppendCp437Text(std::string& out, std::string_view text);

// The way back, for every code 1-255: the code whose own glyph `ch` is. A control character
// (U+0001 and the like) is the glyph of no code.
std::optional<std::uint8_t> Cp437CodeOfGlyph(char32_t ch);

// The CP437 code of a typed Unicode character, if CP437 holds it: the way back above, except that
// U+0000-U+001F and U+007F map to themselves (they are the Ctrl keys and DEL, not glyphs) and the
// glyphs of codes 1-31 are not taken back. U+2302, the glyph of code 127, is 127.
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);

}  // namespace common
