// Reading a whole number from the typed lines: blanks and line ends passed over (a new line read
// when the last one is used up), a run of at most 14 characters, an optional sign, decimal or "$"
// hexadecimal digits worked out in 32 bits, the rest of the line skipped, and the low 16 bits as
// the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "doorsetup/io_result.h"

namespace doorsetup {

// A longer run of characters is cut after this many.
inline constexpr std::size_t MaxNumberLength = 14;

// The number a run of characters stands for, as a signed 16-bit integer (the low 16 bits of the
// 32-bit value, negated first for "-"); nothing when it is not a number.
std::optional<std::int16_t> ParseInteger(std::string_view text);

// Where the number reader takes its characters from.
class TypedChars {
 public:
  virtual ~TypedChars() = default;
  // The next unread character; when none is left, another line is read first.
  virtual std::uint8_t Peek() = 0;
  virtual void Skip() = 0;
};

// Reads one number and skips the rest of its line, line end included. 106 (and a value of 0)
// when the text is not a number.
IoResult ReadIntegerFrom(TypedChars& chars, std::int16_t& value);

}  // namespace doorsetup
