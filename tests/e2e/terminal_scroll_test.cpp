// bankedit's text window (rows 1 to 24) scrolled many times by refused answers at the start
// menu, on a full and on a small terminal: the terminal, read through libvterm, shows what the
// model holds, in explicit colours, and on the full one one more refusal costs a scroll and the
// new rows, not a repaint of the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/e2e/bankedit_e2e.h"

namespace testkit {
namespace {

constexpr int Refusals = 30;

// The i-th refused answer: eight items of one digit. Each differs from the one before in every
// digit, so that the rows that moved cannot be had cheaply by painting them again in place.
std::string Refused(int i) {
  std::string answer(1, static_cast<char>('1' + i % 9));
  for (int item = 1; item < 8; ++item) answer.append(",").append(1, answer[0]);
  return answer;
}

// Refuses answer i: typed and echoed, then Enter, up to the prompt waiting again below
// "Redo from start" (rows are the terminal's, which on a small terminal follow the cursor).
testing::AssertionResult Refuse(PtySession& s, int i) {
  const std::string answer = Refused(i);
  s.Send(answer);
  testing::AssertionResult ok = s.WaitFor(
      [&](const PtySession& p) {
        const CursorState c = p.Cursor();
        return c.visible && c.col == StartPromptCol + static_cast<int>(answer.size()) &&
               p.RowText(c.row) == Padded(StartPrompt + answer);
      },
      "the echo of " + answer);
  if (!ok) return ok;
  s.Send("\r");
  return WaitForPromptAfterRefusal(s, answer);
}

// The bytes written from `from` on, readable in a failure message.
std::string Visible(const std::string& raw, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < raw.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(raw[i]);
    if (ch == 0x1b) {
      out += "\\e";
    } else if (ch < 0x20) {
      out.append(1, '^').append(1, static_cast<char>(ch + 64));
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out;
}

class TerminalScrollTest : public BankeditTest, public testing::WithParamInterface<int> {};

TEST_P(TerminalScrollTest, RefusedAnswersScrollTheWindowAsTheModelDoes) {
  const int rows = GetParam();
  PtyOptions options;
  options.rows = rows;
  PtySession s(Spec(), options);
  ASSERT_TRUE(WaitForStartMenu(s));
  for (int i = 1; i <= Refusals; ++i) ASSERT_TRUE(Refuse(s, i)) << "answer " << i;
  // A small terminal's view ends with the cursor's row, the window's bottom one.
  const int top = std::max(1, TextWindowBottom - rows + 1);
  EXPECT_TRUE(TerminalShows(s, StartMenuAfterRefusals(Refusals, Refused), top));

  // One more: the window moves up three rows. What is sent is the scroll and the new rows' own
  // bytes (two moves, "Redo from start", the prompt: 33), with at most 16 more for the scroll.
  // Painting the moved rows again in place would rewrite every refused answer in view. A
  // terminal smaller than the screen shows the rows the model scrolled painted again.
  const std::string answer = Refused(Refusals + 1);
  s.Send(answer);
  ASSERT_TRUE(s.WaitForText(TextWindowBottom - top + 1, StartPrompt + answer));
  ASSERT_TRUE(WaitForPrompt(s, TextWindowBottom - top + 1,
                            StartPromptCol + static_cast<int>(answer.size())));
  const std::size_t from = s.Raw().size();
  s.Send("\r");
  ASSERT_TRUE(WaitForScreen(s, StartMenuAfterRefusals(Refusals + 1, Refused), top));
  if (rows >= 25) {
    EXPECT_LE(s.Raw().size() - from, 33u + 16u) << Visible(s.Raw(), from);
  }

  s.Send("3\r");
  EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_TRUE(TerminalGivenBack(s));
}

INSTANTIATE_TEST_SUITE_P(Rows, TerminalScrollTest, testing::Values(25, 12),
                         [](const auto& info) { return std::to_string(info.param) + "x80"; });

}  // namespace
}  // namespace testkit
