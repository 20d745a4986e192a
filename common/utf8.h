// UTF-8: the one decoder, fed a byte at a time (bytes as they arrive from a terminal) and over a
// whole text (a field of a CSV file); and the encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

// Decodes UTF-8 one byte at a time. Only the shortest form of a character is taken: overlong
// forms, surrogates (U+D800-U+DFFF) and anything above U+10FFFF are refused, as is a byte that
// can neither start nor continue a character (C0, C1, F5-FF, a continuation byte on its own).
class Utf8Decoder {
 public:
  enum class Status {
    Complete,    // the byte ends a character: `ch`
    Incomplete,  // more bytes are needed
    Invalid,     // the character begun (or this byte alone) is not UTF-8
  };
  struct Step {
    Status status;
    char32_t ch = 0;
  };

  // Feeds the next byte. After Invalid the decoder starts afresh with the next byte it is fed;
  // which bytes to feed again (the one that broke a character may start the next) is the
  // caller's choice.
  Step Feed(std::uint8_t byte);
  // Whether a character is begun and waits for more bytes.
  bool Started() const { return needed_ > 0; }

 private:
  char32_t ch_ = 0;
  int needed_ = 0;            // continuation bytes still to come
  std::uint8_t low_ = 0x80;   // the range of the next continuation byte (narrower for the
  std::uint8_t high_ = 0xBF;  // second byte of some leads: no overlong form, no surrogate)
};

// The characters of a whole text, up to its first byte that is not UTF-8; a character cut off by
// the end of the text is not UTF-8.
struct Utf8Text {
  std::u32string chars;
  bool valid = true;  // all of the text was UTF-8
};
Utf8Text DecodeUtf8(std::string_view text);

// The number of bytes of `ch` in UTF-8.
std::size_t Utf8Length(char32_t ch);

// Appends `ch` to `out` in UTF-8.
void AppendUtf8(std::string& out, char32_t ch);

}  // namespace common
