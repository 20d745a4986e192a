/*
 * Builds new strings from bytes with plain code comparisons and no locale-aware case conversion,
 * so codes above 127 pass through UpperCase untouched under any locale.
 */
#include "bankedit/console/text_helpers.h"

namespace bankedit {

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

std::string NumberToText(std::int16_t number) {
  const int value = number;  // widened so that -32768 can be negated
  std::string text(1, value < 0 ? '-' : ' ');
  text += std::to_string(value < 0 ? -value : value);
  return text;
}

}  // namespace bankedit
