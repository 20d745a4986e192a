// The end-to-end harness itself, checked against small shell programs whose output is known.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_checks.h"

namespace testkit {
namespace {

using std::chrono::milliseconds;

ChildSpec Sh(std::string script, std::string cwd = {}) {
  ChildSpec child;
  child.argv = {"/bin/sh", "-c", std::move(script)};
  child.cwd = std::move(cwd);
  return child;
}

TEST(PtySessionScreen, ColoursAreReadAsPaletteIndexesOrDefault) {
  struct Case {
    const char* sgr;
    int fg;
    int bg;
    bool blink;
  };
  const std::vector<Case> cases = {
      {"0;30;47", 0, 7, false},
      {"0;94;41", 12, 1, false},
      {"0;97;44", 15, 4, false},
      {"0;33;46", 3, 6, false},
      {"0;5;37;40", 7, 0, true},
      {"0", DefaultColour, DefaultColour, false},
      {"0;39;42", DefaultColour, 2, false},
  };
  std::string script = "printf '";
  for (size_t i = 0; i < cases.size(); ++i) {
    script += "\\033[" + std::to_string(i + 1) + ";1H\\033[" + cases[i].sgr + "mX";
  }
  script += "'";
  PtySession s(Sh(script));
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].sgr);
    const ScreenCell cell = s.Cell(static_cast<int>(i) + 1, 1);
    EXPECT_EQ(cell.glyph, U'X');
    EXPECT_EQ(cell.fg, cases[i].fg);
    EXPECT_EQ(cell.bg, cases[i].bg);
    EXPECT_EQ(cell.blink, cases[i].blink);
  }
}

TEST(PtySessionScreen, TextGlyphsCursorAndUnwrittenCells) {
  // Row 3: "a", a smiley (UTF-8 e2 98 ba) at column 5, a drawn blank at column 7.
  PtySession s(
      Sh("printf '\\033[3;1Ha\\033[3;5H\\342\\230\\272\\033[3;7H\\033[44m \\033[0m"
         "\\033[10;20H'"));
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));

  EXPECT_EQ(s.RowText(3), "a   \xe2\x98\xba " + std::string(74, ' '));
  EXPECT_EQ(s.RowTextTrimmed(3), "a   \xe2\x98\xba");
  EXPECT_EQ(s.RowText(1), std::string(80, ' '));
  EXPECT_EQ(s.Cell(3, 5).glyph, U'\u263A');

  const ScreenCell blank = s.Cell(3, 7);
  EXPECT_TRUE(blank.written);
  EXPECT_EQ(blank.glyph, U' ');
  EXPECT_EQ(blank.bg, 4);
  const ScreenCell never = s.Cell(3, 6);
  EXPECT_FALSE(never.written);
  EXPECT_EQ(never.glyph, 0U);
  EXPECT_EQ(never.bg, DefaultColour);

  const CursorState cursor = s.Cursor();
  EXPECT_EQ(cursor.row, 10);
  EXPECT_EQ(cursor.col, 20);
  EXPECT_THROW(s.Cell(26, 1), std::out_of_range);
  EXPECT_THROW(s.RowText(0), std::out_of_range);
}

TEST(PtySessionScreen, CursorVisibilityAndShape) {
  struct Case {
    const char* sequence;
    bool visible;
    CursorShape shape;
    bool blinking;
  };
  const Case cases[] = {
      {"\\033[?25l\\033[4 q", false, CursorShape::Underline, false},
      {"\\033[?25h\\033[2 q", true, CursorShape::Block, false},
      {"\\033[?25l\\033[0 q", false, CursorShape::Block, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sequence);
    PtySession s(Sh(std::string("printf '") + c.sequence + "'"));
    ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
    const CursorState cursor = s.Cursor();
    EXPECT_EQ(cursor.visible, c.visible);
    EXPECT_EQ(cursor.shape, c.shape);
    EXPECT_EQ(cursor.blinking, c.blinking);
  }
}

TEST(PtySessionScreen, BellsAndRawBytesAreKept) {
  PtySession s(Sh("printf 'a\\007b\\007\\001'"));
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_EQ(s.BellCount(), 2);
  EXPECT_EQ(s.Raw(), std::string("a\ab\a\x01"));
}

TEST(PtySessionScreen, OutputJustBeforeTheEndIsAllRead) {
  PtySession s(Sh("seq 1 3000"));
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_EQ(s.RowTextTrimmed(24), "3000");
  const std::string tail = "2999\r\n3000\r\n";
  ASSERT_GE(s.Raw().size(), tail.size());
  EXPECT_EQ(s.Raw().substr(s.Raw().size() - tail.size()), tail);
}

TEST(PtySessionInput, QueryRepliesReachTheProgram) {
  // The program asks where the cursor is and shows the reply with ESC made visible.
  PtySession s(
      Sh("stty raw -echo; printf '\\033[5;7H\\033[6n';"
         "r=$(dd bs=1 count=6 2>/dev/null | tr '\\033' E);"
         "printf '\\033[1;1Hreply=%s' \"$r\""));
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_EQ(s.RowTextTrimmed(1), "reply=E[5;7R");
}

TEST(PtySessionInput, SentKeysArriveAsBytes) {
  PtySession s(
      Sh("stty raw -echo; printf 'ready';"
         "r=$(dd bs=1 count=4 2>/dev/null | od -An -tx1);"
         "printf '\\033[2;1H%s' \"$r\""));
  ASSERT_TRUE(s.WaitForText(1, "ready"));
  s.Send("\x03\r\x1b[");
  s.Send("A");
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_EQ(s.RowTextTrimmed(2), " 03 0d 1b 5b");
}

TEST(PtySessionInput, InputLargerThanThePtyBufferArrivesWhole) {
  PtySession s(
      Sh("stty raw -echo; printf ready; n=$(head -c 100000 | wc -c);"
         "printf '\\033[2;1Hgot %s' $n"));
  ASSERT_TRUE(s.WaitForText(1, "ready"));
  s.Send(std::string(100000, 'k'));
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_EQ(s.RowTextTrimmed(2), "got 100000");
}

TEST(PtySessionModes, TermiosIsReadableBeforeAndAfterTheRun) {
  PtySession s(Sh("stty raw -echo"));
  EXPECT_TRUE(s.InitialModes().c_lflag & ECHO);
  EXPECT_TRUE(s.InitialModes().c_lflag & ICANON);
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  const struct termios after = s.Modes();
  EXPECT_FALSE(after.c_lflag & ECHO);
  EXPECT_FALSE(after.c_lflag & ICANON);
}

// "ready" only once $! names the sleep that the trap stops.
TEST(PtySessionModes, ResizeReachesThePtyAndTheScreen) {
  PtySession s(
      Sh("trap 'kill $!; printf \"\\r\\n\"; stty size; exit 5' WINCH;"
         "sleep 1000 & printf ready; wait"));
  ASSERT_TRUE(s.WaitForText(1, "ready"));
  s.Resize(30, 100);
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(5));
  EXPECT_EQ(s.RowTextTrimmed(2), "30 100");
  EXPECT_EQ(s.rows(), 30);
  EXPECT_EQ(s.RowText(30).size(), 100U);
}

TEST(PtySessionProcess, ControllingTerminalTermAndRedirectedStreams) {
  TempDir dir;
  dir.Write("in.txt", "hello\n");
  ChildSpec child =
      Sh("read line; printf 'line=%s|%s|' \"$line\" \"$TERM $EXTRA\" >/dev/tty;"
         "[ -t 0 ] || printf 'stdin-redirected|' >/dev/tty; echo to-file; pwd",
         dir.str());
  child.env["EXTRA"] = "added";
  PtyOptions options;
  options.stdin_from.path = (dir / "in.txt").string();
  options.stdout_to.path = (dir / "out.txt").string();
  PtySession s(child, options);
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_EQ(s.RowTextTrimmed(1), "line=hello|xterm-256color added|stdin-redirected|");
  EXPECT_EQ(dir.Read("out.txt"),
            "to-file\n" + std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(PtySessionProcess, ExitStatusAndSignalsAreReported) {
  struct Case {
    const char* script;
    ProcessStatus status;
  };
  const Case cases[] = {
      {"exit 0", ProcessStatus::Exited(0)},
      {"exit 62", ProcessStatus::Exited(62)},
      {"kill -TERM $$", ProcessStatus::Signaled(SIGTERM)},
      {"kill -USR1 $$", ProcessStatus::Signaled(SIGUSR1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    PtySession s(Sh(c.script));
    EXPECT_EQ(s.WaitExit(), c.status);
    EXPECT_EQ(HeadlessRun(Sh(c.script)).status, c.status);
  }
}

TEST(PtySessionProcess, SignalReachesTheChild) {
  PtySession s(Sh("printf ready; exec cat"));
  ASSERT_TRUE(s.WaitForText(1, "ready"));
  EXPECT_TRUE(s.WaitExit(milliseconds(50)).timed_out());
  s.Signal(SIGHUP);
  EXPECT_EQ(s.WaitExit(), ProcessStatus::Signaled(SIGHUP));
}

TEST(PtySessionProcess, AProgramThatCannotStartThrows) {
  TempDir dir;
  EXPECT_THROW(PtySession(ChildSpec{{(dir / "missing").string()}, {}, {}, {}, {}}),
               std::system_error);
  EXPECT_THROW(HeadlessRun(ChildSpec{{"/bin/true"}, (dir / "missing").string(), {}, {}, {}}),
               std::system_error);
}

TEST(PtySessionWait, TimeoutFailsWithTheScreenInTheMessage) {
  PtySession s(Sh("printf 'shown text'; exec cat"));
  ASSERT_TRUE(s.WaitForScreenContains("shown text"));
  const testing::AssertionResult r = s.WaitForText(1, "absent", milliseconds(50));
  EXPECT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("timed out waiting for \"absent\" on row 1"),
            std::string::npos)
      << r.message();
  EXPECT_NE(std::string(r.message()).find(" 1|shown text "), std::string::npos) << r.message();
  EXPECT_NE(std::string(r.message()).find("cursor at row 1, column 11"), std::string::npos)
      << r.message();
}

TEST(PtySessionWait, AnEndedProgramFailsTheWaitAtOnce) {
  PtySession s(Sh("printf done; exit 3"));
  const testing::AssertionResult r = s.WaitForScreenContains("never");
  EXPECT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("the program ended before"), std::string::npos)
      << r.message();
  EXPECT_NE(std::string(r.message()).find("exit status 3"), std::string::npos) << r.message();
}

TEST(HeadlessRunTest, HasNoControllingTerminal) {
  const HeadlessResult r =
      HeadlessRun(Sh("if (exec 3</dev/tty) 2>/dev/null; then echo tty; else echo no-tty; fi;"
                     "[ -t 0 ] || [ -t 1 ] || [ -t 2 ] || echo no-tty-streams;"
                     "set -- $(cat /proc/$$/stat); [ \"$6\" = $$ ] && echo own-session"));
  EXPECT_EQ(r.status, ProcessStatus::Exited(0));
  EXPECT_EQ(r.out, "no-tty\nno-tty-streams\nown-session\n");
}

TEST(HeadlessRunTest, StdinModes) {
  struct Case {
    StdinMode mode;
    std::string input;
    std::string out;
  };
  const Case cases[] = {
      {StdinMode::Pipe, "abc\r\n", "pipe:abc\r\n"},
      {StdinMode::File, "abc", "file:abc"},
      {StdinMode::DevNull, "", "char:"},
      {StdinMode::Closed, "", "none:"},
  };
  const std::string script =
      "if [ -p /dev/stdin ]; then k=pipe; elif [ -f /dev/stdin ]; then k=file;"
      "elif [ -c /dev/stdin ]; then k=char; else k=none; fi; printf '%s:' $k; cat 2>/dev/null";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    HeadlessOptions options;
    options.stdin_mode = c.mode;
    options.input = c.input;
    const HeadlessResult r = HeadlessRun(Sh(script), options);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(HeadlessRunTest, CapturesBothStreamsAndLargeInput) {
  std::string input;
  for (int i = 0; input.size() < (1 << 20); ++i) input += std::to_string(i) + "\n";
  HeadlessOptions options;
  options.input = input;
  const HeadlessResult r = HeadlessRun(Sh("cat; echo warning >&2; exit 7"), options);
  EXPECT_EQ(r.status, ProcessStatus::Exited(7));
  EXPECT_EQ(r.out.size(), input.size());
  EXPECT_TRUE(r.out == input);
  EXPECT_EQ(r.err, "warning\n");
}

// The limit reaches the child with SIGXFSZ at its default action: a write past it ends a program
// that does not ignore the signal, and fails (EFBIG) in one that does.
TEST(HeadlessRunTest, FileSizeLimitReachesTheChild) {
  struct Case {
    const char* script;
    const char* out;
    bool told;  // "File too large" on standard error
  };
  const Case cases[] = {
      {"head -c 5000 /dev/zero > big; echo rc=$?", "rc=153\n", false},
      {"trap '' XFSZ; head -c 5000 /dev/zero > big; echo rc=$?", "rc=1\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    TempDir dir;
    ChildSpec child = Sh(c.script, dir.str());
    child.limits.push_back({RLIMIT_FSIZE, 1000});
    child.env["LC_ALL"] = "C";
    const HeadlessResult r = HeadlessRun(child);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err.find("File too large") != std::string::npos, c.told) << r.err;
    EXPECT_EQ(std::filesystem::file_size(dir / "big"), 1000U);
  }
}

// Only ignored signals and the signal mask survive exec: what the test process has set must not
// reach the program, under a file size limit either.
TEST(HeadlessRunTest, ChildStartsWithDefaultSignalState) {
  struct sigaction ignore = {}, old_pipe = {}, old_int = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old_pipe);
  sigaction(SIGINT, &ignore, &old_int);
  sigset_t term, old_mask;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigprocmask(SIG_BLOCK, &term, &old_mask);

  struct Case {
    bool limit_file_size;
    const char* expected;
  };
  const Case cases[] = {
      {false, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n"},
      {true, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit_file_size ? "with a file size limit" : "without limits");
    ChildSpec child;
    child.argv = {"/usr/bin/grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"};
    if (c.limit_file_size) child.limits.push_back({RLIMIT_FSIZE, 1 << 20});
    EXPECT_EQ(HeadlessRun(child).out, c.expected);
  }

  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGPIPE, &old_pipe, nullptr);
}

TEST(HeadlessRunTest, TimeoutKillsTheChild) {
  HeadlessOptions options;
  options.timeout = milliseconds(100);
  const HeadlessResult r = HeadlessRun(Sh("echo started; exec sleep 1000"), options);
  EXPECT_TRUE(r.status.timed_out());
  EXPECT_EQ(r.out, "started\n");
}

TEST(TerminalChecksTest, TheResetMustEndTheOutputBarCursorMoves) {
  // The renderer's last update puts the cursor back where it stands, which may be a carriage
  // return after the reset; anything drawn after it is a fault.
  struct Case {
    const char* raw;
    bool given_back;
  };
  const Case cases[] = {
      {"abc\x1b[0m\x1b[?25h\x1b[0 q", true},
      {"abc\x1b[0m\r\x1b[?25h\x1b[0 q", true},
      {"abc\x1b[0m\x1b[9;2H\b\n\x1b[?25h\x1b[0 q", true},
      {"abc\x1b[0m\x1b[?25h\x1b[0 qx", false},
      {"abc\x1b[0m\a\x1b[?25h\x1b[0 q", false},
      {"abc\x1b[0m\x1b[?25h", false},
      {"abc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.raw)));
    EXPECT_EQ(static_cast<bool>(EndsWithReset(c.raw)), c.given_back);
  }
}

TEST(TempDirTest, IsFreshAndRemovedWithItsContents) {
  std::filesystem::path kept;
  {
    TempDir dir;
    kept = dir.path();
    EXPECT_TRUE(std::filesystem::is_empty(kept));
    std::filesystem::create_directory(dir / "sub");
    dir.Write("sub/file", std::string("a\0b", 3));
    EXPECT_EQ(dir.Read("sub/file"), std::string("a\0b", 3));
    std::filesystem::permissions(
        dir / "sub", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    TempDir other;
    EXPECT_NE(other.path(), kept);
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

}  // namespace
}  // namespace testkit
