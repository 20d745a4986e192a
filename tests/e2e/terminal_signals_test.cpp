// bankedit on a small terminal whose view has scrolled, ended in every way there is: the
// terminal is given back exactly as it was found, with its cursor where the program's cursor
// was shown, then on the next line when that was not column 1 (so the shell's prompt starts on
// a line of its own), and the program ends as the way out says (its own status, or by the
// signal).
// Also: signals ignored at the start stay ignored, an ending waits for a record being written,
// a file-size limit is a failed write, and the break key on an endless redirected input ends
// the program at once in little memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/signal_hold.h"
#include "terminal/signals.h"
#include "tests/e2e/bankedit_e2e.h"
#include "tests/e2e/terminal_end.h"
#include "tests/support/headless_run.h"

namespace testkit {
namespace {

// --- The endings on a small scrolled terminal. ---

constexpr int SmallRows = 12;

// The start menu's title, and how many rows it stands above the prompt.
const ScreenRow& Title = StartMenuScreen.rows.front();
const int TitleAbovePrompt = StartPromptRow - Title.row;

// "3,4" is refused with "Redo from start" below the prompt, which scrolls the 12-row view and
// asks again on the terminal's last row (where `on_last_row` stops); "x" shows the start menu
// again, whose prompt now stands above the terminal's last row.
testing::AssertionResult ScrollTheView(PtySession& s, bool on_last_row = false) {
  testing::AssertionResult ok = WaitForStartMenu(s);
  if (!ok) return ok;
  s.Send("3,4\r");
  ok = s.WaitForScreenContains("Redo from start");
  if (!ok) return ok;
  ok = WaitForPrompt(s, SmallRows, StartPromptCol);
  if (!ok || on_last_row) return ok;
  s.Send("x\r");
  return s.WaitFor(
      [](const PtySession& p) {
        const CursorState c = p.Cursor();
        return c.visible && c.row > TitleAbovePrompt && c.row < StartPromptRow &&
               c.col == StartPromptCol && p.RowText(c.row).starts_with(StartPrompt) &&
               p.RowText(c.row - TitleAbovePrompt).starts_with(Title.text);
      },
      "the start menu drawn again in the scrolled view");
}

// Where the terminal's cursor must be left, read from the screen.
enum class LeftAt {
  Prompt,          // where it waited for the answer
  BelowPrompt,     // column 1 of the row after the answer (or after the prompt)
  BelowHitAnyKey,  // column 1 of the row after "Hit any key to return to system"
  LastRow,         // column 1 of the last row, the view scrolled up by the line break
};

struct Ending {
  std::string name;
  void (*act)(PtySession&, pid_t bankedit, int sig);
  int sig;  // for the signal rows
  ProcessStatus status;
  LeftAt left_at;
  bool stops = false;  // checked while stopped, then continued and ended with "3"
  void (*setup)(const TempDir&) = nullptr;
  bool on_last_row = false;  // ended at the prompt on the terminal's last row
};

void PrintTo(const Ending& e, std::ostream* os) {
  *os << e.name;
}

void AnswerExit(PtySession& s, pid_t, int) {
  s.Send("3\r");
}
void CtrlC(PtySession& s, pid_t, int) {
  ASSERT_TRUE(PressBreak(s));
}
void QuestionFileIsADirectory(const TempDir& dir) {
  std::filesystem::create_directory(dir / "QUESTION.DAT");
}
// The list maker confirmed on a QUESTION.DAT it cannot open: the fatal report and its key wait.
void ListMakerFails(PtySession& s, pid_t, int) {
  s.Send("2\r");
  ASSERT_TRUE(s.WaitForScreenContains(Words(ListMakerWarning, ListMakerWarning.cursor_row)));
  s.Send("y\r");
  ASSERT_TRUE(s.WaitForScreenContains(HitAnyKey));
}
void SendSignal(PtySession&, pid_t bankedit, int sig) {
  ASSERT_EQ(::kill(bankedit, sig), 0);
}
void Stop(PtySession& s, pid_t bankedit, int) {
  ASSERT_TRUE(StopAndWait(s, bankedit));
}

struct NamedSignal {
  int sig;
  std::string name;
};

// Every signal whose default action ends the process and that a program can catch.
std::vector<NamedSignal> EndingSignals() {
  std::vector<NamedSignal> signals = {
      {SIGTERM, "Sigterm"},     {SIGHUP, "Sighup"},   {SIGQUIT, "Sigquit"},
      {SIGUSR1, "Sigusr1"},     {SIGUSR2, "Sigusr2"}, {SIGALRM, "Sigalrm"},
      {SIGVTALRM, "Sigvtalrm"}, {SIGPROF, "Sigprof"}, {SIGXCPU, "Sigxcpu"},
      {SIGTRAP, "Sigtrap"},     {SIGSYS, "Sigsys"},   {SIGSTKFLT, "Sigstkflt"},
      {SIGPWR, "Sigpwr"},       {SIGIO, "Sigio"},
  };
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    signals.push_back({sig, "Sigrtmin" + std::to_string(sig - SIGRTMIN)});
  }
  return signals;
}

std::vector<Ending> Endings() {
  std::vector<Ending> endings = {
      {"NormalEnd", AnswerExit, 0, ProcessStatus::Exited(0), LeftAt::BelowPrompt},
      {"CtrlCAndKeyWait", CtrlC, 0, ProcessStatus::Exited(0), LeftAt::BelowHitAnyKey},
      {"StopAndContinue", Stop, 0, ProcessStatus::Exited(0), LeftAt::Prompt, true},
      {"FatalErrorAndKeyWait", ListMakerFails, 0, ProcessStatus::Exited(75), LeftAt::BelowHitAnyKey,
       false, QuestionFileIsADirectory},
  };
  for (const NamedSignal& s : EndingSignals()) {
    const bool own_status = s.sig == SIGTERM || s.sig == SIGHUP;
    endings.push_back(
        {s.name, SendSignal, s.sig,
         own_status ? ProcessStatus::Exited(128 + s.sig) : ProcessStatus::Signaled(s.sig),
         LeftAt::BelowPrompt});
  }
  // The prompt on the last row: the line break scrolls the view, and nothing is lost.
  for (const int sig : {SIGTERM, SIGQUIT}) {
    endings.push_back(
        {sig == SIGTERM ? "SigtermOnTheLastRow" : "SigquitOnTheLastRow", SendSignal, sig,
         sig == SIGTERM ? ProcessStatus::Exited(128 + sig) : ProcessStatus::Signaled(sig),
         LeftAt::LastRow, false, nullptr, true});
  }
  return endings;
}

std::optional<CursorState> ExpectedCursor(const PtySession& s, LeftAt left_at,
                                          const CursorState& prompt) {
  switch (left_at) {
    case LeftAt::Prompt:
      return prompt;
    case LeftAt::BelowPrompt:
      return CursorState{prompt.row + 1, 1};
    case LeftAt::BelowHitAnyKey:
      for (int row = 1; row < s.rows(); ++row) {
        if (s.RowText(row).starts_with(HitAnyKey)) return CursorState{row + 1, 1};
      }
      break;
    case LeftAt::LastRow:
      return CursorState{s.rows(), 1};
  }
  return std::nullopt;
}

class SmallTerminalEndings : public testing::TestWithParam<Ending> {};

TEST_P(SmallTerminalEndings, TerminalGivenBackWithItsCursorWhereTheProgramShowedIt) {
  const Ending& e = GetParam();
  TempDir dir;
  if (e.setup) e.setup(dir);
  const std::string pid_file = (dir / "bankedit.pid").string();
  ChildSpec child = e.stops ? UnderJobControl(Bankedit(dir), pid_file) : Bankedit(dir);
  child.limits.push_back({RLIMIT_CORE, 0});  // SIGQUIT and the like would dump core
  PtyOptions options;
  options.rows = SmallRows;
  PtySession s(child, options);
  ASSERT_TRUE(ScrollTheView(s, e.on_last_row));
  ASSERT_TRUE(IsRaw(s.Modes()));
  const CursorState prompt = s.Cursor();
  const std::string prompt_row = s.RowText(prompt.row);
  const pid_t bankedit = e.stops ? PidFromFile(pid_file) : s.pid();
  ASSERT_GT(bankedit, 0);

  e.act(s, bankedit, e.sig);
  if (HasFatalFailure()) return;
  if (!e.stops) {
    ASSERT_EQ(WaitExitPastKeyWait(s), e.status) << s.ScreenDump();
  }

  EXPECT_TRUE(TerminalGivenBack(s));  // the cursor in the terminal's default shape again
  const CursorState cursor = s.Cursor();
  const std::optional<CursorState> want = ExpectedCursor(s, e.left_at, prompt);
  ASSERT_TRUE(want) << s.ScreenDump();
  EXPECT_EQ(cursor.row, want->row) << s.ScreenDump();
  EXPECT_EQ(cursor.col, want->col) << s.ScreenDump();
  if (!e.stops) {
    EXPECT_TRUE(PromptStartsOnALineOfItsOwn(s));
  }
  if (e.act == SendSignal) {
    // Given back with the cursor where the prompt waited; the line break comes after it.
    const std::optional<CursorState> given_back = CursorAsGivenBack(s);
    ASSERT_TRUE(given_back);
    EXPECT_EQ(given_back->row, prompt.row) << s.ScreenDump();
    EXPECT_EQ(given_back->col, prompt.col) << s.ScreenDump();
  }
  if (e.on_last_row) {
    // The prompt's row, scrolled up by one, still shows what it did.
    EXPECT_EQ(s.RowText(prompt.row - 1), prompt_row) << s.ScreenDump();
  }

  if (e.stops) {
    const size_t before = s.Raw().size();
    ASSERT_EQ(::kill(bankedit, SIGCONT), 0);
    ASSERT_TRUE(WaitUntil(
        s, [&] { return RedrawnInRawMode(s, before, StartPromptWords) && s.Cursor().visible; },
        "raw mode again and the start menu drawn again"));
    s.Send("3\r");
    EXPECT_EQ(s.WaitExit(), e.status) << s.ScreenDump();
    EXPECT_TRUE(SameModes(s.InitialModes(), s.Modes()));
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, SmallTerminalEndings, testing::ValuesIn(Endings()),
                         [](const auto& info) { return info.param.name; });

// Started with signals ignored (as under nohup), bankedit leaves them ignored: it goes on and
// ends normally.
TEST(EndingSignals, SignalsIgnoredAtTheStartStayIgnored) {
  const std::vector<int> ignored = {SIGUSR1, SIGQUIT, SIGALRM, SIGRTMIN};
  TempDir dir;
  ChildSpec child = Bankedit(dir);
  child.argv = {"/usr/bin/env"};
  for (int sig : ignored) child.argv.push_back("--ignore-signal=" + std::to_string(sig));
  child.argv.push_back(BANKEDIT_PATH);
  PtySession s(child);
  ASSERT_TRUE(WaitForStartMenu(s));
  for (int sig : ignored) s.Signal(sig);
  s.Send("3\r");
  EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(0)) << s.ScreenDump();
  EXPECT_TRUE(SameModes(s.InitialModes(), s.Modes()));
}

// An ending signal that comes while a record is being written waits until it is written, then
// ends the program as it would have.
TEST(EndingSignals, WaitForTheRecordBeingWritten) {
  const struct {
    int sig;
    ProcessStatus status;
  } cases[] = {
      {SIGTERM, ProcessStatus::Exited(128 + SIGTERM)},
      {SIGHUP, ProcessStatus::Exited(128 + SIGHUP)},
      {SIGUSR1, ProcessStatus::Signaled(SIGUSR1)},
      {SIGQUIT, ProcessStatus::Signaled(SIGQUIT)},
      {SIGRTMIN, ProcessStatus::Signaled(SIGRTMIN)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(report[0]);
      const struct rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      terminal::InstallSignalHandlers();
      {
        const common::EndingSignalsHeld writing;
        ::raise(c.sig);
        (void)!write(report[1], "written", 7);
      }
      (void)!write(report[1], " and went on", 12);  // must not happen: the guard's end ends it
      _exit(0);
    }
    close(report[1]);
    std::string said;
    char buffer[64];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) != 0;) {
      if (n > 0) said.append(buffer, static_cast<size_t>(n));
      if (n < 0 && errno != EINTR) break;
    }
    close(report[0]);
    int wstatus = 0;
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
    EXPECT_EQ(said, "written");
    EXPECT_EQ(ProcessStatus::FromWait(wstatus), c.status);
  }
}

// A file-size limit makes the write fail (EFBIG), which is reported as "Disk full", instead of
// killing the program by SIGXFSZ.
TEST(EndingSignals, AFileSizeLimitIsAFailedWrite) {
  TempDir dir;
  ChildSpec child = Bankedit(dir);
  // The limit is set by the shell, so the program starts with SIGXFSZ at its default action.
  child.argv = {"/bin/sh", "-c", "ulimit -f 20 && exec \"$0\"", BANKEDIT_PATH};
  HeadlessOptions options;
  options.input = "2\ny\n";  // the list maker writes 501 records, far past 20 blocks
  const HeadlessResult result = HeadlessRun(child, options);
  EXPECT_EQ(result.status, ProcessStatus::Exited(61)) << result.out << result.err;
  EXPECT_NE(result.out.find("Disk full"), std::string::npos) << result.out;
}

// --- The break key on an endless redirected input. ---

struct EndlessRun {
  ProcessStatus status;
  long peak_rss_kb = 0;
};

// Runs bankedit with "ab", Ctrl-C and then "y" lines without end on standard input, standard
// output to /dev/null, with or without a controlling terminal (a pty the test keeps reading).
// The peak memory comes from wait4.
EndlessRun RunOnEndlessInput(const TempDir& dir, bool with_terminal) {
  EndlessRun run;
  int input[2];
  int report[2];
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2";
    return run;
  }
  int master = -1;
  int slave = -1;
  if (with_terminal) {
    struct winsize ws = {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
      ADD_FAILURE() << "openpty";
      return run;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
  }
  const ChildSpec child = Bankedit(dir);
  const detail::ExecImage image(child, {{"TERM", "xterm-256color"}});
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (with_terminal && ioctl(slave, TIOCSCTTY, 0) != 0) detail::FailChild(report[1]);
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(input[0], 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) {
      detail::FailChild(report[1]);
    }
    detail::ExecChild(child, image, report[1]);
  }
  close(input[0]);
  close(report[1]);
  if (slave >= 0) close(slave);
  const int err = detail::ReadExecReport(report[0]);
  close(report[0]);
  EXPECT_EQ(err, 0) << "cannot start bankedit";

  // The writer stops when bankedit is gone (EPIPE; SIGPIPE is held off for this thread).
  std::thread writer([fd = input[1]] {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    std::string lines;
    for (int i = 0; i < 2048; ++i) lines += "y\n";
    bool ok = write(fd, "ab\003", 3) == 3;
    while (ok) ok = write(fd, lines.data(), lines.size()) > 0;
    timespec none = {0, 0};
    sigtimedwait(&pipe_signal, nullptr, &none);  // the SIGPIPE of the failed write, if any
  });

  const int pidfd = detail::OpenPidFd(pid);
  const auto deadline = Clock::now() + DefaultTimeout;
  bool ended = false;
  while (!ended && Clock::now() < deadline) {
    pollfd fds[2] = {{pidfd, POLLIN, 0}, {master, POLLIN, 0}};
    if (poll(fds, master >= 0 ? 2 : 1, 100) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) ended = true;
    char screen[4096];
    if (master >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
      (void)!read(master, screen, sizeof screen);
    }
  }
  if (!ended) kill(pid, SIGKILL);
  int wstatus = 0;
  struct rusage usage = {};
  wait4(pid, &wstatus, 0, &usage);
  run.status = ended ? ProcessStatus::FromWait(wstatus) : ProcessStatus::TimedOut();
  run.peak_rss_kb = usage.ru_maxrss;
  writer.join();
  close(input[1]);
  close(pidfd);
  if (master >= 0) close(master);
  return run;
}

// The keys typed ahead are thrown away without reading the rest of standard input: the program
// ends at once, in little memory, however much input would still come.
TEST(BreakOnEndlessInput, EndsAtOnceInBoundedMemory) {
  constexpr long MemoryCapKb = 64 * 1024;
  for (const bool with_terminal : {false, true}) {
    SCOPED_TRACE(with_terminal ? "with a controlling terminal" : "without a terminal");
    TempDir dir;
    const EndlessRun run = RunOnEndlessInput(dir, with_terminal);
    EXPECT_EQ(run.status, ProcessStatus::Exited(0));
    EXPECT_LT(run.peak_rss_kb, MemoryCapKb);
  }
}

}  // namespace
}  // namespace testkit
