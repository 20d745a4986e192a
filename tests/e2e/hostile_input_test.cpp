// Hostile input at every prompt of both programs, on a real pty: a megabyte of random bytes, a
// long paste, an endless redirected input, terminals far from 80x25 and resizes while typing, and
// the terminal hanging up. Each program must keep answering or end sensibly (never a crash or a
// hang), in bounded memory, and give the terminal back.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/fault_shim.h"
#include "tests/support/hostile_tally.h"
#include "tests/support/prompt_tour.h"

namespace testkit {
namespace {

bool IsBankedit(const TourStop& stop) {
  return stop.program == TourProgram::Bankedit;
}

std::string BreakKeyOf(const TourStop& stop) {
  return IsBankedit(stop) ? "\x03" : "\x1c";
}

std::string NameOf(const testing::TestParamInfo<TourStop>& info) {
  return info.param.name;
}

// A seed of the stop's own, the same on every host.
std::uint32_t Fnv1a(std::string_view text) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}

// `size` bytes from a fixed seed, without the bytes in `left_out`.
std::string RandomBytes(std::size_t size, std::uint32_t seed, std::string_view left_out) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    const char b = static_cast<char>(byte(gen));
    if (left_out.find(b) == std::string_view::npos) bytes += b;
  }
  return bytes;
}

// Sends `bytes` in pieces, so that a slow program is given time for each piece, not for the
// whole; stops early when the program has ended.
void SendInPieces(PtySession& s, std::string_view bytes, std::size_t piece = 4 * 1024) {
  // Once the program gives the terminal back, its line discipline would echo what follows.
  for (std::size_t at = 0; at < bytes.size() && !s.ended() && IsRaw(s.Modes()); at += piece) {
    s.Send(bytes.substr(at, piece));
  }
}

// Ends a program wherever it stands with the keys that always work there: the break key (sent
// again should the bytes before it have left a sequence open, which the lone-Esc timeout closes),
// then any key at bankedit's key wait. The status is whatever it ended with. No key is sent once
// the program has given the terminal back: its line discipline would turn doorsetup's break key
// into a quit signal while the program is still on its way out.
ProcessStatus EndWithKnownKeys(PtySession& s, const TourStop& stop) {
  for (int tries = 0; tries < 50 && HoldsTerminal(s); ++tries) {
    if (IsBankedit(stop) && s.Contains(HitAnyKey)) return PressKeysUntilExit(s);
    s.Send(stop.key_wait ? std::string("k") : BreakKeyOf(stop));
    s.WaitFor([](const PtySession& p) { return !HoldsTerminal(p) || p.Contains(HitAnyKey); },
              "the key wait or the program's end", milliseconds(100));
  }
  return s.WaitExit();
}

// The status a program ends with when the known keys end it at a line prompt.
ProcessStatus BreakStatus(const TourStop& stop) {
  return ProcessStatus::Exited(IsBankedit(stop) ? 0 : 255);
}

// The files of the directory are whole: QUESTION.DAT (when a regular file) holds whole records,
// a setup file ends its last line, and nothing but the programs' own files is left.
testing::AssertionResult FilesWhole(const TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name == "QUESTION.DAT") {
      if (entry.is_regular_file() && entry.file_size() % RecordSize != 0) {
        return testing::AssertionFailure()
               << "QUESTION.DAT holds " << entry.file_size() << " bytes, not whole records";
      }
    } else if (name == "board.txt" || name == "Trivia.cfg") {
      const std::string bytes = dir.Read(name);
      if (!bytes.ends_with("\r\n")) {
        return testing::AssertionFailure() << name << " is cut short: " << bytes.size() << " bytes";
      }
    } else {
      return testing::AssertionFailure() << "a file was left behind: " << name;
    }
  }
  return testing::AssertionSuccess();
}

// The program with the address sanitizer's quarantine of freed memory kept small (it would
// otherwise grow to hundreds of megabytes with the number of keys, and hide what the program
// itself holds); nothing changes in a normal build.
ChildSpec MeasuredChild(ChildSpec child) {
  child.env["ASAN_OPTIONS"] = ChildAsanOptions("quarantine_size_mb=1");
  return child;
}

// A clean run's peak memory at the stop: reached, then ended with the known keys.
long CleanPeakKb(const TourStop& stop) {
  TempDir dir;
  TourSession run = StartAt(stop, dir, MeasuredChild(TourChild(stop, dir)));
  EXPECT_TRUE(run.reached);
  EndWithKnownKeys(*run.session, stop);
  return run.session->peak_rss_kb();
}

// The memory a hostile run may take beyond a clean one: its line and screen are bounded, so it
// needs no more than the clean run's memory, give or take the allocator's own slack.
// Under the address sanitizer its own bookkeeping grows with the work done whatever the program
// holds, so there the figures are not compared (the rest of each case still runs).
testing::AssertionResult MemoryBounded(long hostile_kb, long clean_kb) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr bool comparable = false;
#else
  constexpr bool comparable = true;
#endif
  if (!comparable || hostile_kb <= clean_kb + clean_kb / 2 + 4096) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "peak memory " << hostile_kb << " kB against a clean run's " << clean_kb << " kB";
}

class AtEveryStop : public testing::TestWithParam<TourStop> {
 protected:
  const TourStop& stop() const { return GetParam(); }
  TempDir dir_;
};

// A megabyte of random bytes at the prompt, with or without line ends among them; the break keys
// are left out, so the bytes reach whatever the prompts lead to.
struct RandomCase {
  const char* name;
  bool line_ends;
};
constexpr RandomCase RandomCases[] = {{"WithLineEnds", true}, {"OnOneLine", false}};

TEST_P(AtEveryStop, RandomMegabyteEndsOrKeepsAnswering) {
  const long clean_kb = CleanPeakKb(stop());
  for (const RandomCase& c : RandomCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // No echo and no signals from keys once the terminal is given back: the bytes still on their
    // way as the program ends would otherwise be drawn after its last output, or end it by a
    // signal on its way out.
    PtyOptions quiet;
    quiet.echo = false;
    quiet.key_signals = false;
    TourSession run = StartAt(stop(), dir, MeasuredChild(TourChild(stop(), dir)), quiet);
    ASSERT_TRUE(run.reached);
    PtySession& s = *run.session;
    // Also left out: the keys that the terminal, once given back, would turn into signals or
    // flow control (^C ^\\ ^Z ^Q ^S) should they arrive as the program ends.
    const std::string left_out = std::string("\x03\x1c\x1a\x11\x13") + (c.line_ends ? "" : "\r\n");
    const std::uint32_t seed = Fnv1a(stop().name);
    SendInPieces(s, RandomBytes(1 << 20, seed + (c.line_ends ? 1 : 0), left_out));
    CountHostileInputs();
    const ProcessStatus status = EndWithKnownKeys(s, stop());
    ASSERT_TRUE(status.exited()) << status << "\n" << s.ScreenDump();
    if (!c.line_ends && !stop().key_wait && IsBankedit(stop())) {
      // One endless line: the prompt is still there for the break key.
      EXPECT_EQ(status, BreakStatus(stop()));
    }
    EXPECT_TRUE(TerminalGivenBack(s));
    EXPECT_TRUE(MemoryBounded(s.peak_rss_kb(), clean_kb));
    EXPECT_TRUE(FilesWhole(dir));
  }
}

TEST_P(AtEveryStop, LongPasteKeepsThePromptAnswering) {
  TourSession run = StartAt(stop(), dir_);
  ASSERT_TRUE(run.reached);
  PtySession& s = *run.session;
  std::string paste;
  for (int i = 0; paste.size() < 10'000; ++i) paste += "Paste" + std::to_string(i) + " ";
  paste.resize(10'000);
  s.Send(paste);
  CountHostileInputs();
  const ProcessStatus status = EndWithKnownKeys(s, stop());
  EXPECT_TRUE(TerminalGivenBack(s));
  if (stop().key_wait) {
    // The key wait ends with a key; what was typed during its pause is thrown away.
    EXPECT_TRUE(status.exited()) << status;
    return;
  }
  // The line took what fits in it, and the break mark follows at once: the rest was refused.
  // bankedit takes keys typed ahead in groups of 16 and refuses a group that would pass 255
  // characters whole; doorsetup's line holds 126.
  EXPECT_EQ(status, BreakStatus(stop()));
  const std::size_t most = IsBankedit(stop()) ? 255 : 126;
  const std::size_t least = IsBankedit(stop()) ? most - 15 : most;
  const std::string mark = IsBankedit(stop()) ? "*Break*" : "^C";
  std::string screen;
  for (int row = 1; row <= s.rows(); ++row) screen += s.RowText(row);
  const std::size_t line = screen.find(paste.substr(0, least));
  ASSERT_NE(line, std::string::npos) << s.ScreenDump();
  const std::size_t taken = screen.find(mark, line) - line;
  EXPECT_TRUE(taken >= least && taken <= most) << taken << " characters taken";
  EXPECT_EQ(screen.substr(line, taken), paste.substr(0, taken));
}

// The terminal's modes and screen are read through the glyphs of each cell.
using Glyphs = std::vector<std::vector<char32_t>>;

Glyphs Snapshot(const PtySession& s) {
  Glyphs rows(static_cast<std::size_t>(s.rows()));
  for (int r = 1; r <= s.rows(); ++r) {
    for (int c = 1; c <= s.cols(); ++c) {
      const char32_t g = s.Cell(r, c).glyph;
      rows[static_cast<std::size_t>(r - 1)].push_back(g == 0 ? U' ' : g);
    }
  }
  return rows;
}

// A terminal of any size shows the 80x25 screen `full` as conventions.md has it: drawn at the
// top-left, rows and columns one to one, the rows that fit following the cursor's row (model
// row `cursor_row`, 1-based), and nothing beyond the model's 80 columns and 25 rows.
bool ShowsViewOf(const PtySession& s, const Glyphs& full, int cursor_row) {
  const Glyphs now = Snapshot(s);
  const int rows = std::min(s.rows(), 25);
  const int cols = std::min(s.cols(), 80);
  for (int r = 0; r < s.rows(); ++r) {
    for (int c = 0; c < s.cols(); ++c) {
      if ((r >= 25 || c >= 80) && now[r][c] != U' ') return false;
    }
  }
  for (int top = 0; top + rows <= 25; ++top) {
    if (cursor_row - 1 < top || cursor_row - 1 >= top + rows) continue;
    bool same = true;
    for (int r = 0; r < rows && same; ++r) {
      same = std::equal(now[r].begin(), now[r].begin() + cols, full[top + r].begin());
    }
    if (same && s.Cursor().row == cursor_row - top) return true;
  }
  return false;
}

struct SizeCase {
  int rows, cols;
};
constexpr SizeCase Sizes[] = {{1, 1}, {5, 20}, {24, 80}, {60, 200}};

// The stops that no other is reached from: their chains pass every stop of the tour.
std::vector<TourStop> LastStops() {
  std::vector<TourStop> last;
  for (const TourStop& stop : PromptTour()) {
    const bool passed = std::any_of(PromptTour().begin(), PromptTour().end(),
                                    [&](const TourStop& other) { return other.from == stop.name; });
    if (!passed) last.push_back(stop);
  }
  return last;
}

std::vector<const TourStop*> Chain(const TourStop& stop) {
  std::vector<const TourStop*> chain;
  for (const TourStop* at = &stop;; at = &TourStopNamed(at->from)) {
    chain.insert(chain.begin(), at);
    if (at->from.empty()) break;
  }
  return chain;
}

class AtEveryStopOnOddTerminals : public AtEveryStop {};

// Started on a terminal of each size and typed at there, every prompt of the chain is shown as
// far as it fits; back at 80x25 it is whole again.
TEST_P(AtEveryStopOnOddTerminals, EverySizeShowsWhatFits) {
  for (const SizeCase& size : Sizes) {
    SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
    TempDir dir;
    MakeTourFiles(stop().files, dir);
    PtyOptions options;
    options.rows = size.rows;
    options.cols = size.cols;
    PtySession s(TourChild(stop(), dir), options);
    ASSERT_TRUE(WaitForRawMode(s));
    for (const TourStop* at : Chain(stop())) {
      SCOPED_TRACE(at->name);
      if (!at->keys.empty()) s.Send(at->keys);
      CountHostileInputs();
      s.Resize(25, 80);
      ASSERT_TRUE(WaitAtStop(s, *at));
      const Glyphs full = Snapshot(s);
      const int cursor_row = s.Cursor().row;
      s.Resize(size.rows, size.cols);
      ASSERT_TRUE(s.WaitFor([&](const PtySession& p) { return ShowsViewOf(p, full, cursor_row); },
                            "the view of the screen"));
    }
    EXPECT_TRUE(EndWithKnownKeys(s, stop()).exited());
    EXPECT_TRUE(TerminalGivenBack(s));
  }
}

// Typing with a burst of resizes between the keys leaves the same screen and the same end as
// typing without: each resize only redraws.
TEST_P(AtEveryStop, ResizesWhileTypingChangeNothing) {
  const std::string typed = IsBankedit(stop()) ? "1Ab2Cd3" : "1234";
  struct Ended {
    ProcessStatus status;
    Glyphs screen;
  };
  std::string calm_dump;
  Glyphs calm_screen;
  auto type_and_end = [&](bool resizing) {
    TempDir dir;
    TourSession run = StartAt(stop(), dir);
    EXPECT_TRUE(run.reached);
    PtySession& s = *run.session;
    const CursorState at = s.Cursor();
    std::mt19937 gen(7);
    for (char key : typed) {
      for (int i = 0; resizing && i < 8; ++i) {
        const SizeCase& size = Sizes[gen() % std::size(Sizes)];
        s.Resize(size.rows, size.cols);
      }
      s.Send(std::string(1, key));
    }
    s.Resize(25, 80);
    if (!stop().key_wait) {
      // Every key echoed before the break, so that the break does not overtake them.
      EXPECT_TRUE(s.WaitFor(
          [&](const PtySession& p) {
            return p.Cursor().col == at.col + static_cast<int>(typed.size()) &&
                   p.RowText(at.row).substr(static_cast<std::size_t>(at.col - 1), typed.size()) ==
                       typed;
          },
          "the typed keys echoed"));
    }
    Ended ended{EndWithKnownKeys(s, stop()), Snapshot(s)};
    EXPECT_TRUE(TerminalGivenBack(s));
    if (resizing) CountHostileInputs();
    if (!resizing) calm_dump = s.ScreenDump();
    if (resizing && ended.screen != calm_screen)
      ADD_FAILURE() << "with resizes:\n" << s.ScreenDump();
    return ended;
  };
  const Ended calm = type_and_end(false);
  calm_screen = calm.screen;
  const Ended resized = type_and_end(true);
  EXPECT_TRUE(calm.status.exited()) << calm.status;
  EXPECT_EQ(resized.status, calm.status);
  EXPECT_TRUE(resized.screen == calm.screen) << "without resizes:\n" << calm_dump;
}

// The child's processor time so far, taken from the children this process has reaped.
double ReapedCpuSeconds() {
  struct rusage usage = {};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct HangUpCase {
  const char* name;
  bool keep_master;
};
constexpr HangUpCase HangUps[] = {{"MasterClosed", false}, {"SlaveHungUp", true}};

// The terminal hanging up at a prompt ends the program at once, as SIGHUP does, and it does not
// spin on the dead terminal on its way out.
TEST_P(AtEveryStop, HangUpEndsAtOnce) {
  for (const HangUpCase& c : HangUps) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TourSession run = StartAt(stop(), dir);
    ASSERT_TRUE(run.reached);
    PtySession& s = *run.session;
    const double cpu_before = ReapedCpuSeconds();
    s.HangUp(c.keep_master);
    CountHostileInputs();
    EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(128 + SIGHUP));
    // A program that spun until the test gave up would have used seconds of its own.
    EXPECT_LT(ReapedCpuSeconds() - cpu_before, 2.0);
    EXPECT_TRUE(FilesWhole(dir));
  }
}

// bankedit reading its lines from a standard input that never ends: the break still ends it,
// its memory stays that of a short run, and it never waits on the terminal for its lines.
struct EndlessCase {
  const char* name;
  std::string pattern;  // repeated for ever
};
const EndlessCase EndlessCases[] = {
    {"Zeros", std::string(4096, '\0')},             // one line that never ends
    {"ViewerRound", "1\r"},                         // the viewer shows record 1 for ever
    {"RandomKeys", RandomBytes(4096, 99, "\x03")},  // whatever the keys lead to
    {"EmptyLines", "\r\n"},                         // Enter, Enter, ...
    {"LongLines", std::string(1000, 'x') + "\r"},   // past every line's room
};

void PrintTo(const EndlessCase& c, std::ostream* os) {
  *os << c.name;
}

class EndlessInput : public testing::TestWithParam<EndlessCase> {};

// Writes `pattern` into a pipe again and again until the reader goes away or `stop` is set.
class PipeWriter {
 public:
  explicit PipeWriter(std::string pattern) : pattern_(std::move(pattern)) {
    signal(SIGPIPE, SIG_IGN);  // the write end fails with EPIPE once the program has gone
    if (pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    thread_ = std::thread([this] {
      while (!stop_) {
        const ssize_t n = write(fds_[1], pattern_.data(), pattern_.size());
        if (n <= 0) break;
        written_ += static_cast<std::size_t>(n);
      }
    });
  }
  ~PipeWriter() {
    stop_ = true;
    close(fds_[0]);  // the program has gone too: a blocked write fails
    thread_.join();
    close(fds_[1]);
  }
  int read_end() const { return fds_[0]; }
  std::size_t written() const { return written_; }

 private:
  std::string pattern_;
  int fds_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> written_{0};
  std::thread thread_;
};

// Runs bankedit on `pattern` for ever until `bytes` have been taken, then breaks it.
struct EndlessRun {
  ProcessStatus status;
  long peak_kb = 0;
  bool ended_by_itself = false;
};
EndlessRun RunEndless(const std::string& pattern, std::size_t bytes) {
  TempDir dir;
  MakeTourFiles(TourFiles::FewRecords, dir);
  PipeWriter writer(pattern);
  PtyOptions options;
  options.stdin_from.fd = writer.read_end();
  PtySession s(MeasuredChild(Bankedit(dir)), options);
  // Its handlers are in place before raw mode; a SIGINT before them would end it outright.
  EXPECT_TRUE(WaitForRawMode(s));
  const auto deadline = Clock::now() + std::chrono::seconds(90);
  while (writer.written() < bytes && !s.ended() && Clock::now() < deadline) {
    s.WaitFor([](const PtySession&) { return false; }, "", milliseconds(20));
  }
  EndlessRun run;
  run.ended_by_itself = s.ended();
  if (!s.ended()) {
    EXPECT_GE(writer.written(), bytes) << "the program stopped reading\n" << s.ScreenDump();
    s.Signal(SIGINT);  // the break: lines come from standard input, so no key wait follows
  }
  run.status = s.WaitExit();
  EXPECT_TRUE(TerminalGivenBack(s));
  EXPECT_TRUE(FilesWhole(dir));
  run.peak_kb = s.peak_rss_kb();
  return run;
}

TEST_P(EndlessInput, BreakEndsItInBoundedMemory) {
  // The clean run takes no more than a few pipefuls.
  const EndlessRun clean = RunEndless(GetParam().pattern, 256 * 1024);
  const EndlessRun endless = RunEndless(GetParam().pattern, 1024 * 1024);
  CountHostileInputs();
  EXPECT_EQ(endless.status, clean.status);
  EXPECT_EQ(endless.ended_by_itself, clean.ended_by_itself);
  EXPECT_TRUE(MemoryBounded(endless.peak_kb, clean.peak_kb));
}

INSTANTIATE_TEST_SUITE_P(Tour, AtEveryStop, testing::ValuesIn(PromptTour()), NameOf);
INSTANTIATE_TEST_SUITE_P(Tour, AtEveryStopOnOddTerminals, testing::ValuesIn(LastStops()), NameOf);
INSTANTIATE_TEST_SUITE_P(Patterns, EndlessInput, testing::ValuesIn(EndlessCases),
                         [](const testing::TestParamInfo<EndlessCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace testkit
