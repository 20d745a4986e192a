#include "doorsetup/read_integer.h"

#include <string>

namespace doorsetup {
namespace {

constexpr std::uint8_t Blank = 32;
constexpr std::uint8_t LF = 10;

struct NumberForm {
  unsigned base;
  std::uint64_t largest;  // a larger value fails
};

constexpr NumberForm Decimal{10, 2147483647u};
constexpr NumberForm Hexadecimal{16, 0xFFFFFFFFu};

// The digit's value; 255 for a character that is no digit of any form.
unsigned DigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return 255;
}

}  // namespace

std::optional<std::int16_t> ParseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  NumberForm form = Decimal;
  if (!text.empty() && text.front() == '$') {
    form = Hexadecimal;
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    const unsigned digit = DigitValue(c);
    if (digit >= form.base) return std::nullopt;
    value = value * form.base + digit;
    if (value > form.largest) return std::nullopt;
  }
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  if (negative) bits = 0u - bits;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits & 0xFFFFu));
}

IoResult ReadIntegerFrom(TypedChars& chars, std::int16_t& value) {
  while (chars.Peek() <= Blank) chars.Skip();
  std::string run;
  while (run.size() < MaxNumberLength && chars.Peek() > Blank) {
    run += static_cast<char>(chars.Peek());
    chars.Skip();
  }
  // The rest of the line goes, the rest of a cut run included; every line ends in CR LF.
  for (std::uint8_t c = 0; c != LF;) {
    c = chars.Peek();
    chars.Skip();
  }
  const std::optional<std::int16_t> number = ParseInteger(run);
  value = number.value_or(0);
  return number ? IoResult{0} : NotANumber;
}

}  // namespace doorsetup
