#include "common/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace common {
namespace {

TEST(Cp437Glyphs, SomeCodesShowAsTheirKnownGlyphs) {
  struct Case {
    int code;
    char32_t glyph;
  };
  const Case cases[] = {
      {0, U' '},        {1, U'\u263A'},   {3, U'\u2665'},   {20, U'\u00B6'},  {27, U'\u2190'},
      {31, U'\u25BC'},  {32, U' '},       {65, U'A'},       {126, U'~'},      {127, U'\u2302'},
      {128, U'\u00C7'}, {176, U'\u2591'}, {219, U'\u2588'}, {254, U'\u25A0'}, {255, U' '},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(c.code)), c.glyph) << c.code;
  }
}

TEST(Cp437Glyphs, EachCodesOwnGlyphIsTheOneShownBut255AndZero) {
  for (int code = 1; code <= 254; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    EXPECT_EQ(Cp437OwnGlyph(byte), std::optional<char32_t>(Cp437Glyph(byte))) << code;
  }
  // Both show as blanks; 255's own glyph is the no-break space, and the blank is code 32's.
  EXPECT_EQ(Cp437OwnGlyph(255), std::optional<char32_t>(U'\u00A0'));
  EXPECT_EQ(Cp437OwnGlyph(0), std::nullopt);
}

TEST(Cp437Glyphs, EveryCodeComesBackFromItsOwnGlyph) {
  for (int code = 1; code <= 255; ++code) {
    const std::optional<char32_t> glyph = Cp437OwnGlyph(static_cast<std::uint8_t>(code));
    ASSERT_TRUE(glyph) << code;
    EXPECT_EQ(Cp437CodeOfGlyph(*glyph), std::optional<std::uint8_t>(code)) << code;
  }
  // And nothing else comes back: exactly 255 characters are glyphs.
  int glyphs = 0;
  for (char32_t ch = 0; ch <= 0x10FFFF; ++ch) glyphs += Cp437CodeOfGlyph(ch).has_value();
  EXPECT_EQ(glyphs, 255);
}

TEST(Cp437Glyphs, AControlCharacterIsTheGlyphOfNoCode) {
  for (const char32_t ch : {U'\u0000', U'\u0001', U'\u0003', U'\u001B', U'\u001F', U'\u007F',
                            U'\u0085', U'\u20AC', U'\uFFFD'}) {
    EXPECT_EQ(Cp437CodeOfGlyph(ch), std::nullopt) << std::hex << static_cast<unsigned>(ch);
  }
}

// Typed text takes back the same glyphs but for these: the Ctrl keys and DEL are typed as
// themselves, and the glyphs of the Ctrl codes are not taken back (a pasted heart is not Ctrl-C).
bool IsGlyphOfACtrlCode(char32_t ch) {
  const std::optional<std::uint8_t> code = Cp437CodeOfGlyph(ch);
  return code && *code < 32;
}

TEST(TypedText, TakesBackTheGlyphsOfEveryCodeButTheCtrlCodes) {
  int exceptions = 0;
  for (char32_t ch = 0; ch <= 0x10FFFF; ++ch) {
    const std::optional<std::uint8_t> typed = UnicodeToCp437(ch);
    if (ch < 0x20 || ch == 0x7F) {
      ASSERT_EQ(typed, std::optional<std::uint8_t>(ch)) << std::hex << static_cast<unsigned>(ch);
      ++exceptions;
    } else if (IsGlyphOfACtrlCode(ch)) {
      ASSERT_EQ(typed, std::nullopt) << std::hex << static_cast<unsigned>(ch);
      ++exceptions;
    } else {
      ASSERT_EQ(typed, Cp437CodeOfGlyph(ch)) << std::hex << static_cast<unsigned>(ch);
    }
  }
  EXPECT_EQ(exceptions, 33 + 31);  // codes 0-31 and 127 as themselves; the glyphs of 1-31
}

TEST(TypedText, KnownCharacters) {
  struct Case {
    char32_t ch;
    std::optional<std::uint8_t> code;
  };
  const Case cases[] = {
      {U'\u0000', 0},
      {U'\u0003', 3},
      {U'\u001B', 27},
      {U'\u007F', 127},
      {U'A', 65},
      {U'\u2302', 127},
      {U'\u00E9', 130},
      {U'\u00A0', 255},
      {U'\u25A0', 254},
      {U'\u263A', std::nullopt},
      {U'\u2665', std::nullopt},
      {U'\u25BC', std::nullopt},
      {U'\u20AC', std::nullopt},
      {U'\U0001F600', std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnicodeToCp437(c.ch), c.code) << std::hex << static_cast<unsigned>(c.ch);
  }
}

}  // namespace
}  // namespace common
