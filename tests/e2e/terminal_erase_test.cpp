// bankedit on terminals with and without background colour erase, as TERM names them: the same
// screens either way (read through libvterm, which erases in the current background itself), but
// without it the bytes hold no erase and no scroll, and every cell of the screen is drawn: its
// first draw, refused answers that scroll the text window, screens cleared and drawn anew. A
// terminal without an entry, or none named, counts as one without.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/bankedit_e2e.h"

namespace testkit {
namespace {

constexpr int Refusals = 10;

// The i-th refused answer, unlike the one before in every digit.
std::string Refused(int i) {
  const std::string digit(1, static_cast<char>('1' + i % 9));
  return digit + "," + digit + "," + digit;
}

testing::AssertionResult Refuse(PtySession& s, int i) {
  const std::string answer = Refused(i);
  s.Send(answer + "\r");
  return WaitForPromptAfterRefusal(s, answer);
}

// Without background colour erase, every cell of the 80x25 screen holds a character: none was
// erased or left undrawn. (With it, erased cells hold none.)
testing::AssertionResult DrawnUnlessBce(const PtySession& s, bool bce, const std::string& when) {
  if (bce) return testing::AssertionSuccess();
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      if (!s.Cell(r, c).written) {
        return testing::AssertionFailure() << when << ": cell " << r << "," << c << " not drawn\n"
                                           << s.ScreenDump();
      }
    }
  }
  return testing::AssertionSuccess();
}

struct Terminal {
  const char* name;
  const char* term;  // TERM for the program; empty: none named
  bool bce;          // its terminfo entry says so
};

void PrintTo(const Terminal& t, std::ostream* os) {
  *os << (*t.term == '\0' ? "(empty)" : t.term);
}

class TerminalEraseTest : public BankeditTest, public testing::WithParamInterface<Terminal> {};

TEST_P(TerminalEraseTest, ScreensAreTheSameAndOnlyABceTerminalIsErasedOrScrolled) {
  const Terminal terminal = GetParam();
  ChildSpec child = Spec();
  child.env["TERM"] = terminal.term;
  PtySession s(child);
  ASSERT_TRUE(WaitForStartMenu(s));
  EXPECT_TRUE(DrawnUnlessBce(s, terminal.bce, "the start menu"));

  for (int i = 1; i <= Refusals; ++i) ASSERT_TRUE(Refuse(s, i)) << "answer " << i;
  EXPECT_TRUE(TerminalShows(s, StartMenuAfterRefusals(Refusals, Refused), 1));
  EXPECT_TRUE(DrawnUnlessBce(s, terminal.bce, "after the refusals"));

  s.Send("1\r");
  ASSERT_TRUE(WaitForScreen(s, EditorIntroScreen));
  EXPECT_TRUE(DrawnUnlessBce(s, terminal.bce, "the editor's greeting"));
  s.Send("\r");
  ASSERT_TRUE(WaitForScreen(s, EditorMenuScreen));
  EXPECT_TRUE(DrawnUnlessBce(s, terminal.bce, "the editor menu"));

  // What the renderer sent, and the terminal scrolled, up to the end (whose restore is the
  // terminal code's, not its).
  const std::string drawn = s.Raw();
  const std::size_t scrolls = s.terminal().scroll_count();
  s.Send("4\r");
  EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(0)) << s.ScreenDump();

  const std::regex erase("\x1b\\[[0-9]*[JK]");
  const std::regex region("\x1b\\[[0-9]*;[0-9]*r");
  if (terminal.bce) {
    EXPECT_TRUE(std::regex_search(drawn, erase)) << "no erase";
    EXPECT_GT(scrolls, 0U) << "no scroll";
  } else {
    EXPECT_FALSE(std::regex_search(drawn, erase)) << "an erase";
    EXPECT_FALSE(std::regex_search(drawn, region)) << "a scrolling region";
    EXPECT_EQ(scrolls, 0U) << "a scroll";
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalEraseTest,
                         testing::Values(Terminal{"xterm_256color", "xterm-256color", true},
                                         Terminal{"xterm", "xterm", true},
                                         Terminal{"linux", "linux", true},
                                         Terminal{"screen", "screen", false},
                                         Terminal{"unknown", "zandoro-no-such-terminal", false},
                                         Terminal{"empty", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace testkit
