// Small byte-string helpers the screens use to test answers and build lines. Texts are CP437
// bytes; "blank" is code 32 only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bankedit {

// Copy with a-z changed to A-Z; every other code (letters above 127 too) is left alone.
std::string UpperCase(std::string_view text);

// Copies without the leading / trailing blanks. Tabs and zero bytes are not blanks.
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// Decimal text with a sign position in front: " 7", "-12", " 0".
std::string NumberToText(std::int16_t number);

// Same length and same bytes; case and blanks count.
bool TextEquals(std::string_view a, std::string_view b);

}  // namespace bankedit
