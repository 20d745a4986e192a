// How one typed line becomes the item of a prompt: a text for a text prompt, a number for a
// number prompt. Only the classification lives here; the console shows the messages and asks
// again when a line is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bankedit {

// Why a line was not taken. Refused lines get no message before "Redo from start"; Overflow and
// TypeMismatch get "Overflow" and "Type mismatch".
enum class ItemError { None, Refused, Overflow, TypeMismatch };

struct NumberItem {
  ItemError error = ItemError::None;
  float value = 0;  // meaningful only when error is None
};

// The number typed on a whole line: decimal (blanks, tabs and line feeds inside ignored) or
// &H / &O / & based, with an optional type mark !, #, % or &, then blanks only. The value is the
// decimal text rounded once to the nearest single-precision value, ties to even. Magnitudes that
// would round beyond the largest single-precision value, and based numbers of more than 32 bits,
// are Overflow; magnitudes too small for the smallest subnormal become 0.
NumberItem ParseNumberItem(std::string_view line);

// The text typed on a whole line: quoted ("..." with blanks and commas kept, blanks only after
// the closing quote) or unquoted (no comma allowed, trailing blanks dropped). nullopt when the
// line is refused.
std::optional<std::string> ParseTextItem(std::string_view line);

}  // namespace bankedit
