// Small byte-string helpers the screens use to test answers and build lines. Texts are CP437
// bytes; "blank" is code 32 only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bankedit {

// Copy with a-z changed to A-Z; every other code (letters above 127 too) is left alone.
std::string UpperCase(std::string_view text);

// Decimal text with a sign position in front: " 7", "-12", " 0".
std::string NumberToText(std::int16_t number);

}  // namespace bankedit
