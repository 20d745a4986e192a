#include "bankedit/console/input_items.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace bankedit {
namespace {

bool IsLeadingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool OnlyBlanks(std::string_view rest) {
  return rest.find_first_not_of(' ') == rest.npos;
}

// Reads a line left to right; past the end it yields '\0', which no rule accepts.
class Cursor {
 public:
  explicit Cursor(std::string_view line) : line_(line) {}
  char Peek() const { return pos_ < line_.size() ? line_[pos_] : '\0'; }
  void Advance() { ++pos_; }
  bool AtEnd() const { return pos_ >= line_.size(); }
  std::string_view Rest() const { return line_.substr(pos_ < line_.size() ? pos_ : line_.size()); }
  // Inside a decimal number blanks, tabs and line feeds separate nothing.
  void SkipSpace() {
    while (!AtEnd() && IsLeadingSpace(line_[pos_])) {
      ++pos_;
    }
  }

 private:
  std::string_view line_;
  std::size_t pos_ = 0;
};

// A decimal number as written: value = (negative ? -1 : 1) * digits * 10^(scale + exponent).
// `digits` has no leading zeros, so an empty string is the value 0.
struct DecimalText {
  bool negative = false;
  std::string digits;
  long long scale = 0;
  bool has_point = false;
  bool has_exponent = false;
  long long exponent = 0;
};

// Large enough that any longer exponent is far outside every range, small enough not to wrap.
constexpr long long ExponentCap = 1'000'000'000;

DecimalText ScanDecimal(Cursor& in) {
  DecimalText d;
  in.SkipSpace();
  if (in.Peek() == '+' || in.Peek() == '-') {
    d.negative = in.Peek() == '-';
    in.Advance();
  }
  for (;;) {
    in.SkipSpace();
    const char c = in.Peek();
    if (IsDigit(c)) {
      if (!d.digits.empty() || c != '0') {
        d.digits.push_back(c);
      }
      if (d.has_point) {
        --d.scale;
      }
    } else if (c == '.' && !d.has_point) {
      d.has_point = true;
    } else {
      break;
    }
    in.Advance();
  }
  const char e = in.Peek();
  if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
    d.has_exponent = true;
    in.Advance();
    in.SkipSpace();
    bool negative_exponent = false;
    if (in.Peek() == '+' || in.Peek() == '-') {
      negative_exponent = in.Peek() == '-';
      in.Advance();
    }
    for (;;) {
      in.SkipSpace();
      if (!IsDigit(in.Peek())) {
        break;
      }
      d.exponent = std::min(ExponentCap, d.exponent * 10 + (in.Peek() - '0'));
      in.Advance();
    }
    if (negative_exponent) {
      d.exponent = -d.exponent;
    }
  }
  return d;
}

// The whole number a decimal without point or exponent stands for, when it fits 64 bits.
std::optional<long long> WholeValue(const DecimalText& d) {
  if (d.digits.size() > 18) {
    return std::nullopt;
  }
  long long v = 0;
  for (char c : d.digits) {
    v = v * 10 + (c - '0');
  }
  return d.negative ? -v : v;
}

bool MarkAccepts(char mark, const DecimalText& d) {
  if (mark != '%' && mark != '&') {
    return true;
  }
  if (d.has_point || d.has_exponent) {
    return false;
  }
  const auto v = WholeValue(d);
  if (!v) {
    return false;
  }
  if (mark == '%') {
    return *v >= std::numeric_limits<std::int16_t>::min() &&
           *v <= std::numeric_limits<std::int16_t>::max();
  }
  return *v >= std::numeric_limits<std::int32_t>::min() &&
         *v <= std::numeric_limits<std::int32_t>::max();
}

// Rounds the decimal once, straight to single precision (no double in between).
NumberItem RoundToSingle(const DecimalText& d) {
  if (d.digits.empty()) {
    return {};  // every zero is +0
  }
  const long long power = d.scale + d.exponent;
  // digits * 10^power lies in [10^(magnitude-1), 10^magnitude).
  const long long magnitude = static_cast<long long>(d.digits.size()) + power;
  if (magnitude > 40) {
    return {ItemError::Overflow, 0};
  }
  if (magnitude < -50) {
    return {};  // below half the smallest subnormal
  }
  // strtof rounds correctly, in the default rounding mode to the nearest with ties to even. The
  // text has no radix character, so the locale cannot change it.
  const std::string text = d.digits + "e" + std::to_string(power);
  const float value = std::strtof(text.c_str(), nullptr);
  if (std::isinf(value)) {
    return {ItemError::Overflow, 0};
  }
  return {ItemError::None, d.negative ? -value : value};
}

// The type mark after a number, taken from the input; 0 when none follows.
char TakeTypeMark(Cursor& in) {
  const char mark = in.Peek();
  if (mark != '!' && mark != '#' && mark != '%' && mark != '&') {
    return 0;
  }
  in.Advance();
  return mark;
}

NumberItem ParseBased(Cursor& in) {
  in.Advance();  // '&'
  unsigned base = 8;
  if (in.Peek() == 'H' || in.Peek() == 'h') {
    base = 16;
    in.Advance();
  } else if (in.Peek() == 'O' || in.Peek() == 'o') {
    in.Advance();
  }
  std::uint64_t value = 0;
  bool too_wide = false;
  for (;;) {
    const char c = in.Peek();
    unsigned digit = 0;
    if (IsDigit(c) && static_cast<unsigned>(c - '0') < base) {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      break;
    }
    value = value * base + digit;
    if (value > 0xFFFF'FFFFu) {
      too_wide = true;
      value = 0;  // keep scanning digits, the value is lost anyway
    }
    in.Advance();
  }
  const char mark = TakeTypeMark(in);
  if (!OnlyBlanks(in.Rest())) {
    return {ItemError::Refused, 0};
  }
  if (too_wide) {
    return {ItemError::Overflow, 0};
  }
  // Up to 16 bits the digits are a 16-bit two's-complement value, else a 32-bit one.
  const std::int32_t number = value <= 0xFFFF
                                  ? static_cast<std::int16_t>(static_cast<std::uint16_t>(value))
                                  : static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  if (mark == '%' && (number < std::numeric_limits<std::int16_t>::min() ||
                      number > std::numeric_limits<std::int16_t>::max())) {
    return {ItemError::TypeMismatch, 0};
  }
  return {ItemError::None, static_cast<float>(number)};
}

}  // namespace

NumberItem ParseNumberItem(std::string_view line) {
  Cursor in(line);
  in.SkipSpace();
  if (in.Peek() == '&') {
    return ParseBased(in);
  }
  const DecimalText d = ScanDecimal(in);
  const char mark = TakeTypeMark(in);
  if (!OnlyBlanks(in.Rest())) {
    return {ItemError::Refused, 0};
  }
  if (mark != 0 && !MarkAccepts(mark, d)) {
    return {ItemError::TypeMismatch, 0};
  }
  return RoundToSingle(d);
}

std::optional<std::string> ParseTextItem(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && IsLeadingSpace(line[start])) {
    ++start;
  }
  const std::string_view rest = line.substr(start);
  if (!rest.empty() && rest.front() == '"') {
    const auto close = rest.find('"', 1);
    if (close == rest.npos) {
      return std::string(rest.substr(1));
    }
    if (!OnlyBlanks(rest.substr(close + 1))) {
      return std::nullopt;
    }
    return std::string(rest.substr(1, close - 1));
  }
  // Each prompt asks for one item, so a comma means a second one.
  if (rest.find(',') != rest.npos) {
    return std::nullopt;
  }
  const auto last = rest.find_last_not_of(' ');
  return last == rest.npos ? std::string() : std::string(rest.substr(0, last + 1));
}

}  // namespace bankedit
