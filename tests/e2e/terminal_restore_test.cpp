// bankedit on a real pty: raw mode while it runs, and the terminal given back exactly as it was
// found on every way out (normal end, fatal error, break key, ending signals, job control).
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace testkit {
namespace {

std::string Octal(tcflag_t flags) {
  std::ostringstream out;
  out << std::oct << flags;
  return out.str();
}

// The four flag words and every control character must match.
testing::AssertionResult SameModes(const struct termios& want, const struct termios& got) {
  std::string diff;
  auto flag = [&](const char* name, tcflag_t w, tcflag_t g) {
    if (w != g) diff += std::string(" ") + name + " " + Octal(w) + " -> " + Octal(g);
  };
  flag("c_iflag", want.c_iflag, got.c_iflag);
  flag("c_oflag", want.c_oflag, got.c_oflag);
  flag("c_cflag", want.c_cflag, got.c_cflag);
  flag("c_lflag", want.c_lflag, got.c_lflag);
  for (int i = 0; i < NCCS; ++i) {
    if (want.c_cc[i] != got.c_cc[i]) {
      diff += " c_cc[" + std::to_string(i) + "] " + std::to_string(want.c_cc[i]) + " -> " +
              std::to_string(got.c_cc[i]);
    }
  }
  if (diff.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "modes differ:" << diff;
}

// No echo, no canonical input, no signals from keys, no CR/NL translation either way.
bool IsRaw(const struct termios& t) {
  const bool output_translates = (t.c_oflag & OPOST) && (t.c_oflag & (ONLCR | OCRNL));
  return !(t.c_lflag & (ECHO | ICANON | ISIG)) && !(t.c_iflag & (ICRNL | INLCR | IGNCR)) &&
         !output_translates;
}

// What the pty received after the last SGR reset: only control sequences, no more drawing.
testing::AssertionResult EndsWithReset(const std::string& raw) {
  const size_t reset = raw.rfind("\x1b[0m");
  if (reset == std::string::npos) return testing::AssertionFailure() << "no ESC[0m at all";
  const std::string tail = raw.substr(reset);
  for (const char* needed : {"\x1b[?25h", "\x1b[0 q"}) {
    if (tail.find(needed) == std::string::npos) {
      return testing::AssertionFailure()
             << "no ESC" << (needed + 1)
             << " after the last ESC[0m; tail: " << testing::PrintToString(tail);
    }
  }
  // Strip CSI sequences; nothing printable may remain.
  std::string rest;
  for (size_t i = 0; i < tail.size(); ++i) {
    if (tail[i] == '\x1b' && i + 1 < tail.size() && tail[i + 1] == '[') {
      i += 2;
      while (i < tail.size() && !(tail[i] >= 0x40 && tail[i] <= 0x7e)) ++i;
      continue;
    }
    rest += tail[i];
  }
  if (!rest.empty()) {
    return testing::AssertionFailure() << "drawn after the reset: " << testing::PrintToString(rest);
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult NoAlternateScreen(const std::string& raw) {
  for (const char* seq : {"\x1b[?1049h", "\x1b[?47h", "\x1b[?1047h"}) {
    if (raw.find(seq) != std::string::npos) {
      return testing::AssertionFailure() << "alternate screen ESC" << (seq + 1);
    }
  }
  return testing::AssertionSuccess();
}

struct Ending {
  const char* name;
  void (*setup)(const TempDir&);
  void (*act)(PtySession&);
  ProcessStatus status;
  const char* last_text;  // still on the screen after the end
};

void PrintTo(const Ending& e, std::ostream* os) {
  *os << e.name;
}

void NoSetup(const TempDir&) {}
void QuestionFileIsADirectory(const TempDir& dir) {
  std::filesystem::create_directory(dir / "QUESTION.DAT");
}

void AnswerExit(PtySession& s) {
  s.Send("3\r");
}
void ListMakerFails(PtySession& s) {
  s.Send("2\r");
  ASSERT_TRUE(s.WaitForScreenContains("DO YOU WISH TO CONTINUE (Y/N)? "));
  s.Send("y\r");
  ASSERT_TRUE(s.WaitForScreenContains(kHitAnyKey));
}
void CtrlC(PtySession& s) {
  s.Send("\x03");
  ASSERT_TRUE(s.WaitForScreenContains(kHitAnyKey));
}
void Interrupt(PtySession& s) {
  s.Signal(SIGINT);
  ASSERT_TRUE(s.WaitForScreenContains(kHitAnyKey));
}
void Terminate(PtySession& s) {
  s.Signal(SIGTERM);
}
void HangUp(PtySession& s) {
  s.Signal(SIGHUP);
}

class TerminalRestore : public testing::TestWithParam<Ending> {};

TEST_P(TerminalRestore, ModesAndScreenAreGivenBack) {
  const Ending& e = GetParam();
  TempDir dir;
  e.setup(dir);
  PtySession s(Bankedit(dir));
  ASSERT_TRUE(WaitForStartMenu(s));
  const struct termios running = s.Modes();
  EXPECT_TRUE(IsRaw(running)) << "lflag " << Octal(running.c_lflag) << " iflag "
                              << Octal(running.c_iflag) << " oflag " << Octal(running.c_oflag);

  e.act(s);
  if (testing::Test::HasFatalFailure()) return;
  ProcessStatus status = s.WaitExit(milliseconds(300));
  if (status.timed_out()) status = PressKeysUntilExit(s);
  ASSERT_EQ(status, e.status) << s.ScreenDump();

  EXPECT_TRUE(SameModes(s.InitialModes(), s.Modes()));
  EXPECT_TRUE(EndsWithReset(s.Raw()));
  EXPECT_TRUE(NoAlternateScreen(s.Raw()));
  const CursorState cursor = s.Cursor();
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.shape, CursorShape::kBlock);  // the terminal's default shape again
  EXPECT_TRUE(s.WaitForScreenContains(e.last_text, milliseconds(0)));
}

INSTANTIATE_TEST_SUITE_P(
    Endings, TerminalRestore,
    testing::Values(
        Ending{"NormalEnd", NoSetup, AnswerExit, ProcessStatus::Exited(0), "3. EXIT PROGRAM"},
        Ending{"FatalError", QuestionFileIsADirectory, ListMakerFails, ProcessStatus::Exited(75),
               "Path/File access error"},
        Ending{"CtrlC", NoSetup, CtrlC, ProcessStatus::Exited(0), "*Break*"},
        Ending{"SigintActsAsBreak", NoSetup, Interrupt, ProcessStatus::Exited(0), "*Break*"},
        Ending{"Sigterm", NoSetup, Terminate, ProcessStatus::Exited(128 + SIGTERM),
               "3. EXIT PROGRAM"},
        Ending{"Sighup", NoSetup, HangUp, ProcessStatus::Exited(128 + SIGHUP), "3. EXIT PROGRAM"}),
    [](const auto& info) { return std::string(info.param.name); });

// Job control needs a process group that is not orphaned (the kernel drops SIGTSTP for those), so
// bankedit runs as the foreground group of a small wrapper that stays in the pty's session. The
// wrapper writes bankedit's pid into `pid_file` and ends with bankedit's status.
ChildSpec UnderJobControl(const TempDir& dir, const std::string& pid_file) {
  static constexpr const char* kWrapper = R"(
    use POSIX;
    my ($pid_file, @cmd) = @ARGV;
    my $pid = fork();
    if ($pid == 0) {
      setpgid(0, 0);
      $SIG{TTOU} = 'IGNORE';
      open(my $tty, '+<', '/dev/tty') or POSIX::_exit(126);
      POSIX::tcsetpgrp(fileno($tty), $$) or POSIX::_exit(126);
      close($tty);
      $SIG{TTOU} = 'DEFAULT';
      open(my $out, '>', $pid_file) or POSIX::_exit(126);
      print $out $$;
      close($out);
      exec(@cmd) or POSIX::_exit(127);
    }
    waitpid($pid, 0);
    exit(($? & 127) ? 128 + ($? & 127) : $? >> 8);
  )";
  ChildSpec child;
  child.argv = {"/usr/bin/perl", "-e", kWrapper, pid_file, BANKEDIT_PATH};
  child.cwd = dir.str();
  return child;
}

char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t paren = line.rfind(')');
  return paren == std::string::npos || paren + 2 >= line.size() ? '?' : line[paren + 2];
}

// Reads output in short rounds until `done` holds (the state of another process is not output,
// so a single long wait could miss it).
testing::AssertionResult WaitUntil(PtySession& s, const std::function<bool()>& done,
                                   const std::string& what) {
  for (int round = 0; round < 250; ++round) {
    if (done()) return testing::AssertionSuccess();
    (void)s.WaitFor([](const PtySession&) { return false; }, what, milliseconds(20));
  }
  return testing::AssertionFailure() << "timed out waiting for " << what << "\n" << s.ScreenDump();
}

TEST(TerminalJobControl, StoppedGivesModesBackAndContinuedRedrawsInRawMode) {
  TempDir dir;
  const std::string pid_file = (dir / "bankedit.pid").string();
  PtySession s(UnderJobControl(dir, pid_file));
  ASSERT_TRUE(WaitForStartMenu(s));
  ASSERT_TRUE(IsRaw(s.Modes()));
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);

  ASSERT_EQ(::kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(WaitUntil(
      s, [&] { return ProcessState(pid) == 'T'; }, "bankedit stopped"));
  EXPECT_TRUE(SameModes(s.InitialModes(), s.Modes()));
  EXPECT_TRUE(s.Cursor().visible);

  const size_t before = s.Raw().size();
  ASSERT_EQ(::kill(pid, SIGCONT), 0);
  ASSERT_TRUE(WaitUntil(
      s,
      [&] {
        return IsRaw(s.Modes()) &&
               s.Raw().find("TRIVIA QUESTION EDITOR", before) != std::string::npos;
      },
      "raw mode again and the start menu drawn again"));
  ASSERT_TRUE(WaitForStartMenu(s));

  s.Send("3\r");
  EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(0)) << s.ScreenDump();
  EXPECT_TRUE(SameModes(s.InitialModes(), s.Modes()));
}

// Run as the pty's session leader, bankedit's process group is orphaned: the kernel throws the
// stop away, so the program goes on running and must not be left with the modes it gave back.
TEST(TerminalJobControl, AStopThatCannotHappenLeavesRawModeOn) {
  TempDir dir;
  PtySession s(Bankedit(dir));
  ASSERT_TRUE(WaitForStartMenu(s));
  const size_t before = s.Raw().size();
  s.Signal(SIGTSTP);
  EXPECT_TRUE(WaitUntil(
      s,
      [&] {
        return IsRaw(s.Modes()) &&
               s.Raw().find("TRIVIA QUESTION EDITOR", before) != std::string::npos;
      },
      "raw mode kept and the start menu drawn again"));
  s.Send("3\r");
  EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(0)) << s.ScreenDump();
  EXPECT_TRUE(SameModes(s.InitialModes(), s.Modes()));
}

}  // namespace
}  // namespace testkit
