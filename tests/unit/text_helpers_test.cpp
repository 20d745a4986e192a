/*
 * Runs tables of input and expected text through UpperCase and NumberToText, printing the input
 * with each mismatch so that one bad row doesn't hide the rest.
 */
#include "bankedit/console/text_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bankedit {
namespace {

using namespace std::string_literals;

struct Case {
  std::string in;
  std::string out;
};

TEST(TextHelpers, UpperCaseChangesOnlyAToZ) {
  const std::vector<Case> cases = {
      {"y", "Y"},
      {"az", "AZ"},
      {"Mixed 123 `{@[", "MIXED 123 `{@["},  // neighbours of the letter ranges stay
      {"\x82", "\x82"},                      // e acute
      {"caf\x82", "CAF\x82"},
      {"a\0b"s, "A\0B"s},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpperCase(c.in), c.out) << "[" << c.in << "]";
  }
}

TEST(TextHelpers, NumberToTextHasASignPosition) {
  // A number that isn't negative gets a space where the minus would stand, so 7 gives " 7". The
  // lowest value, -32768, has no positive counterpart in std::int16_t.
  const std::vector<std::pair<std::int16_t, std::string>> cases = {
      {0, " 0"},     {7, " 7"},         {-1, "-1"},         {-12, "-12"},
      {100, " 100"}, {32767, " 32767"}, {-32768, "-32768"},
  };
  for (const auto& [number, text] : cases) {
    EXPECT_EQ(NumberToText(number), text) << number;
  }
}

}  // namespace
}  // namespace bankedit
