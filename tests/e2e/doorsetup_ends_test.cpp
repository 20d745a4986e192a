// The ways doorsetup ends early: the break key, a failing file step (through the fault shim,
// since the tests run as root), the ending signals and no terminal at all. Each leaves the files
// whole: what was written before stays, what was not is not begun.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "tests/e2e/doorsetup_e2e.h"
#include "tests/e2e/terminal_end.h"
#include "tests/support/headless_run.h"

namespace testkit {
namespace {

const std::string OldBoard = "OLDBOARD\r\n";
const std::string OldConfig = "old name\r\nold first\r\nold last\r\nan older and longer file\r\n";

class DoorsetupEndsTest : public DoorsetupTest {
 protected:
  // The old files afresh, with ordinary permissions.
  void SetUp() override {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      std::filesystem::remove(entry.path());
    }
    dir_.Write("board.txt", OldBoard);
    dir_.Write("Trivia.cfg", OldConfig);
  }
  // Type 2 chosen (a new board.txt written) and the first `answered` questions answered. The
  // whole screen is waited for, the answers echoed: two questions may share a prompt, and a
  // signal sent before the last answer is read would leave it to the terminal's own echo.
  testing::AssertionResult AtQuestion(PtySession& s, std::size_t answered) {
    if (testing::AssertionResult chosen = ChooseType(s, "2"); !chosen) return chosen;
    if (testing::AssertionResult given = AnswerAll(s, SampleAnswers, answered); !given) {
      return given;
    }
    return WaitForScreen(s, ConfigScreen(SampleAnswers, answered));
  }
  void ExpectNewBoardAndOldConfig() {
    EXPECT_EQ(dir_.Read("board.txt"), BoardBytes("SPITFIRE"));
    EXPECT_EQ(dir_.Read("Trivia.cfg"), OldConfig);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Trivia.cfg", "board.txt"}));
  }
};

// Ctrl-\ typed, or SIGINT sent, at a question of the second screen: "^C" at the cursor in the
// answers' colour after what was typed, status 255, Trivia.cfg not touched. The shell's prompt
// then starts at the beginning of the next row.
TEST_F(DoorsetupEndsTest, TheBreakKeyAtAQuestionKeepsTheOldConfigFile) {
  for (const bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGINT" : "Ctrl-\\");
    SetUp();
    PtySession s(Spec());
    ASSERT_TRUE(AtQuestion(s, 3));
    s.Send("C:\\");
    ASSERT_TRUE(WaitForScreen(s, ConfigScreen(SampleAnswers, 3, "C:\\")));
    if (by_signal) {
      s.Signal(SIGINT);
    } else {
      s.Send("\x1c");
    }
    ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(255));
    ExpectedScreen broken = ConfigScreen(SampleAnswers, 3, "C:\\^C");
    broken.waits_for_line = false;
    const std::optional<CursorState> given_back = CursorAsGivenBack(s);
    ASSERT_TRUE(given_back);
    EXPECT_EQ(given_back->row, broken.cursor_row);  // right after the "^C"
    EXPECT_EQ(given_back->col, broken.cursor_col);
    ++broken.cursor_row;  // and the line break after it
    broken.cursor_col = 1;
    EXPECT_TRUE(TerminalShows(s, broken));
    EXPECT_TRUE(TerminalGivenBack(s));
    EXPECT_TRUE(PromptStartsOnALineOfItsOwn(s));
    ExpectNewBoardAndOldConfig();
  }
}

// A failing step of the Trivia.cfg writer: the report at the cursor below the last answer, its
// number as the status, the old file exactly as it was and no new file left beside it.
TEST_F(DoorsetupEndsTest, AFailingConfigFileStepReportsItsNumberAndKeepsTheOldFile) {
  struct Case {
    const char* name;
    Fault fault;
    int number;
    bool read_only = false;
  };
  const Case cases[] = {
      {"read-only file", {Op::Open, "EACCES"}, 5, true},
      {"opening refused by the system", {Op::Open, "EACCES"}, 5},
      {"disk full in a write", {Op::Write, "short=40"}, 101},
      {"write refused, disk full", {Op::Write, "ENOSPC"}, 101},
      {"second block refused, disk full", {Op::Write, "ENOSPC", 2}, 101},
      {"write fault", {Op::Write, "EIO"}, 160},
      {"sync fails", {Op::Fsync, "EIO"}, 160},
      {"rename refused", {Op::Rename, "EACCES"}, 5},
  };
  const auto read_only = std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                         std::filesystem::perms::others_read;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const auto config = dir_ / "Trivia.cfg";
    if (c.read_only) std::filesystem::permissions(config, read_only);
    PtySession s(FaultySpec("Trivia.cfg", {c.fault}));
    ASSERT_TRUE(ChooseType(s, "2"));
    ConfigAnswers answers = SampleAnswers;
    answers[0] = std::string(126, 'x');  // more than one 128-byte block
    ASSERT_TRUE(AnswerAll(s, answers));
    ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(c.number));
    const int row = s.Cursor().row - 1;
    EXPECT_EQ(RunErrorNumber(s.RowText(row)), c.number) << s.ScreenDump();
    EXPECT_TRUE(PromptStartsOnALineOfItsOwn(s));
    EXPECT_FALSE(s.Contains("Your Trivia.Cfg File Was Created!"));
    ExpectNewBoardAndOldConfig();
    if (c.read_only) {
      EXPECT_EQ(std::filesystem::status(config).permissions() & std::filesystem::perms::all,
                read_only);
    }
  }
}

// A failure on board.txt ends the run at once: neither file changes, no question is asked and
// nothing is left beside them. A file-size limit is a full disk (101), never SIGXFSZ.
TEST_F(DoorsetupEndsTest, AFailingBoardFileEndsBeforeTheQuestions) {
  ChildSpec size_limited = Spec();
  // Nothing fits, so the first write meets the limit: one it cut short would not signal.
  size_limited.limits.push_back({RLIMIT_FSIZE, 0});
  struct Case {
    const char* name;
    ChildSpec child;
    int number;
  };
  const Case cases[] = {
      {"open refused", FaultySpec("board.txt", {{Op::Open, "EACCES"}}), 5},
      {"file-size limit", size_limited, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    PtySession s(c.child);
    ASSERT_TRUE(WaitForScreen(s, BbsTypeScreen));
    s.Send("3\r");
    ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(c.number));
    EXPECT_EQ(RunErrorNumber(s.RowText(17)), c.number) << s.ScreenDump();
    EXPECT_EQ(dir_.Read("board.txt"), OldBoard);
    EXPECT_EQ(dir_.Read("Trivia.cfg"), OldConfig);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Trivia.cfg", "board.txt"}));
  }
}

// SIGTERM and SIGHUP at a question: the terminal given back (the shell's prompt below the
// question), status 128 + signal, board.txt as the choice wrote it and Trivia.cfg as it was.
TEST_F(DoorsetupEndsTest, EndingSignalsAtAQuestionRestoreTheTerminalAndKeepTheFiles) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    SetUp();
    PtySession s(Spec());
    ASSERT_TRUE(AtQuestion(s, 5));
    s.Signal(sig);
    ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(128 + sig));
    EXPECT_TRUE(TerminalGivenBack(s));
    EXPECT_TRUE(PromptStartsOnALineOfItsOwn(s));
    ExpectNewBoardAndOldConfig();
  }
}

// SIGTERM arriving inside the write of Trivia.cfg: the file is finished (or left as it was)
// before the program ends, never half-written, and no new file is left behind.
TEST_F(DoorsetupEndsTest, SigtermDuringTheConfigWriteLeavesAWholeFile) {
  PtySession s(FaultySpec("Trivia.cfg", {{Op::Write, "SIGTERM"}}));
  ASSERT_TRUE(ChooseType(s, "1"));
  ConfigAnswers answers = SampleAnswers;
  answers[0] = std::string(126, 'x');
  ASSERT_TRUE(AnswerAll(s, answers));
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(128 + SIGTERM));
  EXPECT_TRUE(TerminalGivenBack(s));
  const std::string config = dir_.Read("Trivia.cfg");
  EXPECT_TRUE(config == OldConfig || config == ConfigBytes(answers)) << config;
  EXPECT_EQ(dir_.Read("board.txt"), OldBoard);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Trivia.cfg", "board.txt"}));
}

// With no controlling terminal at all: one line on standard error, status 1, no file touched.
TEST_F(DoorsetupEndsTest, NoTerminalIsOneLineOnStandardErrorAndNoFile) {
  for (const StdinMode mode : {StdinMode::Pipe, StdinMode::DevNull, StdinMode::Closed}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const HeadlessResult run = HeadlessRun(Spec(), {.stdin_mode = mode, .input = "2\r\n"});
    EXPECT_EQ(run.status, ProcessStatus::Exited(1));
    EXPECT_TRUE(run.err.starts_with("doorsetup: ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.err.ends_with("\n")) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(dir_.Read("board.txt"), OldBoard);
    EXPECT_EQ(dir_.Read("Trivia.cfg"), OldConfig);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Trivia.cfg", "board.txt"}));
  }
}

}  // namespace
}  // namespace testkit
