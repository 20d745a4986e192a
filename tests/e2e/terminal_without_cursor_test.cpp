// Both programs on a terminal whose TERM names a terminfo entry without cursor addressing (`cup`,
// as "dumb"): the screen cannot be drawn, so each says so in one line on standard error and ends
// with status 1, the terminal untouched. A TERM with no entry is drawn on as before, and a run
// with no terminal at all, from a file of answers, does not look at TERM.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/headless_run.h"
#include "tests/support/terminal_checks.h"

namespace testkit {
namespace {

constexpr const char* Refusal =
    ": the terminal cannot move the cursor (its terminfo entry has no cup); set TERM to its type\n";

class TerminalWithoutCursorTest : public BankeditTest {};

TEST_F(TerminalWithoutCursorTest, ATerminalWithoutCursorAddressingIsRefusedOneWithoutAnEntryDrawn) {
  struct Case {
    const char* program;
    const char* path;
    const char* term;
    bool answers_from_file;    // bankedit's standard input from a file: its screen is still drawn
    const char* first_screen;  // what a drawn run shows first; null: refused
    const char* end_keys;      // then ends it
    int status;                // of the drawn run
  };
  const Case cases[] = {
      {"bankedit", BANKEDIT_PATH, "dumb", false, nullptr, "", 0},
      {"bankedit", BANKEDIT_PATH, "dumb", true, nullptr, "", 0},
      {"doorsetup", DOORSETUP_PATH, "dumb", false, nullptr, "", 0},
      {"bankedit", BANKEDIT_PATH, "unknownxyz", false, "TRIVIA QUESTION EDITOR AND LIST MAKER",
       "3\r", 0},
      {"doorsetup", DOORSETUP_PATH, "unknownxyz", false, "ZANDORO SETUP PROGRAM", "\x1c", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " TERM=" + c.term +
                 (c.answers_from_file ? ", answers from a file" : ""));
    ChildSpec child;
    child.argv = {c.path};
    child.cwd = dir_.str();
    child.env["TERM"] = c.term;
    PtyOptions options;
    options.stderr_to.path = (dir_ / "stderr.txt").string();
    if (c.answers_from_file) {
      dir_.Write("answers.txt", "3\n");
      options.stdin_from.path = (dir_ / "answers.txt").string();
    }
    PtySession s(child, options);
    if (c.first_screen == nullptr) {
      EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(1)) << s.ScreenDump();
      EXPECT_EQ(dir_.Read("stderr.txt"), std::string(c.program) + Refusal);
      EXPECT_EQ(s.Raw(), "") << "bytes sent to the terminal";
      EXPECT_TRUE(SameModes(s.InitialModes(), s.Modes()));
      EXPECT_FALSE(std::filesystem::exists(dir_ / "QUESTION.DAT"));
    } else {
      ASSERT_TRUE(s.WaitForScreenContains(c.first_screen));
      s.Send(c.end_keys);
      EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(c.status)) << s.ScreenDump();
      EXPECT_EQ(dir_.Read("stderr.txt"), "");
    }
  }
}

// Without a terminal nothing is drawn, so TERM does not matter: the answers run as anywhere.
TEST_F(TerminalWithoutCursorTest, ARunWithoutATerminalIsNotRefused) {
  ChildSpec child = Spec();
  child.env["TERM"] = "dumb";
  HeadlessOptions options;
  options.stdin_mode = StdinMode::File;
  options.input = "3\n";
  const HeadlessResult r = HeadlessRun(child, options);
  EXPECT_EQ(r.status, ProcessStatus::Exited(0)) << r.err;
  EXPECT_NE(r.out.find("TRIVIA QUESTION EDITOR AND LIST MAKER"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace testkit
