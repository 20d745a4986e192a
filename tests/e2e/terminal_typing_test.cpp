// Typed text on a real pty as a slow link delivers it: a character whose UTF-8 bytes are read
// apart, each long after the lone-Esc timeout, is still the one character typed, shown at the
// prompt as its code page 437 glyph and stored as that code.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "terminal/key_decoder.h"
#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/prompt_tour.h"

namespace testkit {
namespace {

// Far longer than the Esc timeout: the program has read the byte before it and given up any
// wait with a time limit.
constexpr milliseconds Pause(10 * terminal::KeyDecoder::EscTimeoutMs);

TEST(TerminalTyping, ACharacterSplitAcrossReadsIsTypedWhole) {
  const struct {
    const char* name;
    std::vector<std::string> parts;  // sent one at a time, a pause between them
    std::string glyph;               // what the prompt shows
    char code;                       // what the question file gets
  } cases[] = {
      {"2 bytes, a pause after the first", {"\xc3", "\xa9"}, "\u00e9", '\x82'},
      {"3 bytes, a pause after each", {"\xe2", "\x96", "\x91"}, "\u2591", '\xb0'},
  };
  const TourStop& stop = TourStopNamed("AddQuestion");  // the adder's question, into record 2
  const std::string prompt(FieldPrompts[0]);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TourSession tour = StartAt(stop, dir);
    ASSERT_TRUE(tour.reached);
    PtySession& s = *tour.session;

    for (std::size_t i = 0; i < c.parts.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(Pause);
      s.Send(c.parts[i]);
    }
    ASSERT_TRUE(s.WaitFor(
        [&](const PtySession& p) {
          const CursorState cursor = p.Cursor();
          return cursor.visible && cursor.col == static_cast<int>(prompt.size()) + 2 &&
                 p.RowText(cursor.row).starts_with(prompt + c.glyph + " ");
        },
        "the character after the prompt, the cursor after it"));

    // Enter takes it; the other fields, then no other question and the editor left.
    std::string rest = "\r";
    for (int field = 1; field < 6; ++field) rest += "Z\r";
    s.Send(rest + "n\r4\r");
    ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0)) << s.ScreenDump();
    const std::string file = dir.Read("QUESTION.DAT");
    ASSERT_GE(file.size(), 2 * RecordSize);
    EXPECT_EQ(file.substr(RecordSize + 2, 60), std::string(1, c.code) + std::string(59, ' '));
  }
}

}  // namespace
}  // namespace testkit
