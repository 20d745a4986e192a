// Reading a whole number: typed lines in through the console's line editor; the value, the
// result and what the next read finds out. The conversion alone is checked on its own table.
#include "doorsetup/read_integer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorsetup/setup_console.h"
#include "tests/support/scripted_host.h"

namespace {

using doorsetup::IoResult;
using doorsetup::NotANumber;
using doorsetup::SetupConsole;

struct Case {
  std::vector<std::string> lines;  // typed, each ended with Enter
  std::int16_t value;
  IoResult result;
};

TEST(ReadInteger, TypedLines) {
  const std::string fourteen_zeros(14, '0');
  const Case cases[] = {
      {{"", "3"}, 3, 0},
      {{"", "", "  ", "7"}, 7, 0},
      {{"3 abc"}, 3, 0},
      {{"+4"}, 4, 0},
      {{"05"}, 5, 0},
      {{"$5"}, 5, 0},
      {{"$A"}, 10, 0},
      {{"$a"}, 10, 0},
      {{"65537"}, 1, 0},
      {{"65538"}, 2, 0},
      {{"$FFFF"}, -1, 0},
      {{"2147483647"}, -1, 0},
      {{"2147483648"}, 0, NotANumber},
      {{fourteen_zeros + "3"}, 0, 0},
      {{"$0000000000FFFF"}, 0x0FFF, 0},  // cut after 14 characters
      {{"+"}, 0, NotANumber},
      {{"3a"}, 0, NotANumber},
      {{"$"}, 0, NotANumber},
      {{"-5"}, -5, 0},
      {{"-$10"}, -16, 0},
      {{"  12  34"}, 12, 0},
      {{"-"}, 0, NotANumber},
      {{"+-3"}, 0, NotANumber},
      {{"1.5"}, 0, NotANumber},
      {{"$G"}, 0, NotANumber},
      {{"$FFFFFFFF"}, -1, 0},
      {{"$100000000"}, 0, NotANumber},
      {{"-2147483648"}, 0, NotANumber},
      {{"32768"}, -32768, 0},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& line : c.lines) trace += "[" + line + "]";
    SCOPED_TRACE(trace);
    testkit::ScriptedHost host;
    for (const std::string& line : c.lines) host.keys().Type(line + "\r");
    host.keys().Type("next\r");
    SetupConsole console(host);
    std::int16_t value = 99;
    EXPECT_EQ(console.ReadInteger(value), c.result);
    EXPECT_EQ(value, c.value);
    // The rest of the number's line is gone: the next read takes the next line.
    std::string next;
    console.ReadLine(next);
    EXPECT_EQ(next, "next");
  }
}

TEST(ReadInteger, EmptyLineWaitsAtColumnOneWithoutPrompt) {
  testkit::ScriptedHost host;
  host.keys().Wait();
  host.keys().Type("\r");
  host.keys().Wait();
  host.keys().Type("3\r");
  SetupConsole console(host);
  console.SetTextMode();
  console.PrintText("Number? ");
  std::int16_t value = 0;
  EXPECT_EQ(console.ReadInteger(value), 0);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(host.Row(1).substr(0, 9), "Number?  ");
  EXPECT_EQ(host.Row(2).substr(0, 2), "3 ");
  // The second line was waited for at row 2, column 1.
  const auto& waits = host.keyboard_keys().cursors_at_waits();
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_EQ(waits[0].col, 8);
  EXPECT_EQ(waits[1].row, 1);
  EXPECT_EQ(waits[1].col, 0);
  EXPECT_EQ(host.screen().cursor.row, 2);
  EXPECT_EQ(host.screen().cursor.col, 0);
}

TEST(ParseInteger, Forms) {
  struct Row {
    const char* text;
    std::optional<std::int16_t> value;
  };
  const Row rows[] = {
      {"0", 0},
      {"+0", 0},
      {"-0", 0},
      {"$0", 0},
      {"$7fff", 32767},
      {"$8000", -32768},
      {"-1", -1},
      {"-65536", 0},
      {"$ffffffff", -1},
      {"", std::nullopt},
      {"$-1", std::nullopt},
      {"1$", std::nullopt},
      {"0x10", std::nullopt},
      {"4294967295", std::nullopt},
      {"2147483647", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(doorsetup::ParseInteger(row.text), row.value);
  }
}

}  // namespace
