// What the system's terminal database (ncurses-base's entries) says of a terminal: whether it has
// an entry, whether the screen can be drawn on it (cursor addressing, `cup`) and whether the
// renderer may erase on it (background colour erase, `bce`).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/terminfo.h"

namespace {

TEST(RendererTerminfoTest, FactsAsTheTerminalsEntrySays) {
  struct Case {
    const char* term;  // null: TERM unset
    bool described;
    bool cup;
    bool bce;
  };
  const std::vector<Case> cases = {
      {"xterm", true, true, true},
      {"xterm-256color", true, true, true},
      {"linux", true, true, true},
      {"rxvt-unicode", true, true, true},
      {"screen-bce", true, true, true},
      {"screen", true, true, false},
      {"screen-256color", true, true, false},
      {"vt100", true, true, false},
      {"dumb", true, false, false},
      {"zandoro-no-such-terminal", false, false, false},
      {"../x/xterm", false, false, false},
      {"", false, false, false},
      {nullptr, false, false, false},
  };
  for (const Case& c : cases) {
    const terminal::TerminalFacts facts = terminal::DescribeTerminal(c.term);
    const char* name = c.term == nullptr ? "(no TERM)" : c.term;
    EXPECT_EQ(facts.described, c.described) << name;
    EXPECT_EQ(facts.addresses_cursor, c.cup) << name;
    EXPECT_EQ(facts.background_color_erase, c.bce) << name;
  }
}

// Asked again and again (one program asks once, the tests many times), the answers stay.
TEST(RendererTerminfoTest, AskedAgainTheAnswerStays) {
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(terminal::DescribeTerminal("xterm").background_color_erase);
    ASSERT_FALSE(terminal::DescribeTerminal("screen").background_color_erase);
    ASSERT_FALSE(terminal::DescribeTerminal("dumb").addresses_cursor);
  }
}

}  // namespace
