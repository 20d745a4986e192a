// Which terminals the renderer may erase on: those whose terminfo entry has background colour
// erase (`bce`), read from the system's terminal database (ncurses-base's entries).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/terminfo.h"

namespace {

TEST(RendererTerminfoTest, BackgroundColorEraseAsTheTerminalsEntrySays) {
  struct Case {
    const char* term;  // null: TERM unset
    bool bce;
  };
  const std::vector<Case> cases = {
      {"xterm", true},
      {"xterm-256color", true},
      {"linux", true},
      {"rxvt-unicode", true},
      {"screen-bce", true},
      {"screen", false},
      {"screen-256color", false},
      {"vt100", false},
      {"dumb", false},
      {"zandoro-no-such-terminal", false},
      {"../x/xterm", false},
      {"", false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal::HasBackgroundColorErase(c.term), c.bce)
        << (c.term == nullptr ? "(no TERM)" : c.term);
  }
}

// Asked again and again (one program asks once, the tests many times), the answers stay.
TEST(RendererTerminfoTest, AskedAgainTheAnswerStays) {
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(terminal::HasBackgroundColorErase("xterm"));
    ASSERT_FALSE(terminal::HasBackgroundColorErase("screen"));
  }
}

}  // namespace
