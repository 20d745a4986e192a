#include "bankedit/console/input_items.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace bankedit {
namespace {

// Exact comparison, sign of zero included.
std::uint32_t Bits(float f) {
  return std::bit_cast<std::uint32_t>(f);
}

struct NumberCase {
  std::string line;
  float value;
};

void ExpectTaken(const std::vector<NumberCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE("line [" + c.line + "]");
    const NumberItem item = ParseNumberItem(c.line);
    ASSERT_EQ(item.error, ItemError::None);
    EXPECT_EQ(Bits(item.value), Bits(c.value)) << item.value << " vs " << c.value;
  }
}

void ExpectError(ItemError error, const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    SCOPED_TRACE("line [" + line + "]");
    EXPECT_EQ(ParseNumberItem(line).error, error);
  }
}

const float AboveOne = std::nextafter(1.0f, 2.0f);  // 1 + 2^-23

TEST(NumberItem, DecimalForms) {
  ExpectTaken({
      {"0.5", 0.5f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"  42  ", 42.0f},
      {"-12", -12.0f},
      {"+12", 12.0f},
      {"1e3", 1000.0f},
      {"1E3", 1000.0f},
      {"1D3", 1000.0f},
      {"1d+3", 1000.0f},
      {"25E-2", 0.25f},
      {"1E-3", 0.001f},
      {"1.5e1", 15.0f},
      {"007.2500", 7.25f},
      {"0.000123", 0.000123f},
  });
}

TEST(NumberItem, BlanksTabsAndLineFeedsInsideADecimalAreIgnored) {
  ExpectTaken({
      {"1 000", 1000.0f},
      {"- 5", -5.0f},
      {"1\t0", 10.0f},
      {"\t-5", -5.0f},
      {"1 . 5", 1.5f},
      {"1 E 3", 1000.0f},
      {"1e - 1 0", 1e-10f},
      {"1\n2", 12.0f},
  });
}

TEST(NumberItem, WithoutDigitsReadsZero) {
  ExpectTaken({
      {"", 0.0f},
      {"    ", 0.0f},
      {".", 0.0f},
      {"+", 0.0f},
      {"-", 0.0f},
      {"E5", 0.0f},
      {"-0", 0.0f},  // zero is always +0
      {"0E999999999", 0.0f},
      {"1E", 1.0f},
      {"1E-", 1.0f},
  });
}

TEST(NumberItem, BasedForms) {
  ExpectTaken({
      {"&HFFFF", -1.0f},
      {"&hffff", -1.0f},
      {"&H7FFF", 32767.0f},
      {"&H8000", -32768.0f},
      {"&H0000FFFF", -1.0f},  // the value decides the width, not the digit count
      {"&H10000", 65536.0f},
      {"&HFFFFFFFF", -1.0f},
      {"&H80000000", -2147483648.0f},
      {"&HaB", 171.0f},
      {"&O17", 15.0f},
      {"&o17", 15.0f},
      {"&17", 15.0f},
      {"&", 0.0f},
      {"&H", 0.0f},
      {"  &H10  ", 16.0f},
  });
}

TEST(NumberItem, TypeMarksThatHold) {
  ExpectTaken({
      {"7%", 7.0f},
      {"32767%", 32767.0f},
      {"-32768%", -32768.0f},
      {"70000&", 70000.0f},
      {"-2147483648&", -2147483648.0f},
      {"7!", 7.0f},
      {"7.5#", 7.5f},
      {"1E3!", 1000.0f},
      {"&HFFFF%", -1.0f},
      {"&HFFFFFFFF&", -1.0f},
      {"7%   ", 7.0f},
  });
}

TEST(NumberItem, BrokenTypeMarkIsTypeMismatch) {
  ExpectError(ItemError::TypeMismatch,
              {"7.5%", "7.%", "40000%", "32768%", "-32769%", "1E2%", "1E%", "2147483648&",
               "-2147483649&", "1.0&", "99999999999999999999999%", "&H10000%", "1E400%"});
}

TEST(NumberItem, TooLargeIsOverflow) {
  ExpectError(ItemError::Overflow,
              {"1E400", "-1E400", "1D309", "1E999999999", "1E39", "3.5E38", "3.4028236E38",
               std::string("1") + std::string(254, '0'), "&H100000000", "&H1FFFFFFFFF%"});
}

TEST(NumberItem, AnythingAfterTheNumberRefusesTheLine) {
  ExpectError(ItemError::Refused,
              {"12abc", "3,4", "1.2.3", "abc", "--5", "+-5", "1E5E5", "7%%", "7% x", "7!%", "3 ,",
               "\"5\"", "&H1G", "&18", "&H 1F", "&H1.5", "& 17", "-&H10", "&HFFFFFFFFFFx"});
}

// The value is rounded once, from the decimal text straight to single precision. Going through
// double first would round these to the float halfway point and then, ties to even, to 1.
TEST(NumberItem, RoundsOnceToNearestSingle) {
  ExpectTaken({
      // 1 + 2^-24 + 2^-60, exactly
      {"1.000000059604644776257986737988403547205962240695953369140625", AboveOne},
      {"1.0000000596046447753906251", AboveOne},
      {"1.0000000596046447753906249", 1.0f},
      // a 255-character line whose last digit alone lifts it above the halfway point
      {"1.000000059604644775390625" + std::string(228, '0') + "1", AboveOne},
      {"3.4028235E38", std::numeric_limits<float>::max()},
  });
}

TEST(NumberItem, HalfwayValuesRoundToEven) {
  ExpectTaken({
      {"1.000000059604644775390625", 1.0f},                            // 1 + 2^-24
      {"1.000000178813934326171875", std::nextafter(AboveOne, 2.0f)},  // 1 + 3 * 2^-24
      {"16777217", 16777216.0f},
      {"16777219", 16777220.0f},
      {"-16777217", -16777216.0f},
      {"2147483647&", 2147483648.0f},
  });
}

TEST(NumberItem, TinyMagnitudesBecomeSubnormalOrZero) {
  ExpectTaken({
      {"1E-45", std::numeric_limits<float>::denorm_min()},
      {"-1E-45", -std::numeric_limits<float>::denorm_min()},
      {"1E-46", 0.0f},
      {"1E-400", 0.0f},
      {"1E-999999999", 0.0f},
      {"0." + std::string(252, '0') + "1", 0.0f},
  });
}

struct TextCase {
  std::string line;
  std::string text;
};

TEST(TextItem, TakenLines) {
  const std::vector<TextCase> cases = {
      {"", ""},
      {"     ", ""},
      {"abc", "abc"},
      {"  abc  ", "abc"},
      {"\t\n abc", "abc"},
      {"abc\t", "abc\t"},  // only blanks are dropped at the end
      {"a b  c", "a b  c"},
      {"\"  a, b  \"", "  a, b  "},
      {"  \"x\"   ", "x"},
      {"\"\"", ""},
      {"\"no closing quote  ", "no closing quote  "},
      {"\"a,b", "a,b"},
      {"ab\"c\"", "ab\"c\""},  // a quote further on is an ordinary character
      {"say \"hi", "say \"hi"},
      {std::string(255, 'x'), std::string(255, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line [" + c.line + "]");
    const auto item = ParseTextItem(c.line);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(*item, c.text);
  }
}

TEST(TextItem, RefusedLines) {
  for (const std::string line :
       {"3,4", "a,", ",", "  , ", "ab\"c,d\"", "\"abc\"x", "\"abc\" ,", "\"a\"\"b\"", "\"a\"\t"}) {
    SCOPED_TRACE("line [" + line + "]");
    EXPECT_FALSE(ParseTextItem(line).has_value());
  }
}

}  // namespace
}  // namespace bankedit
