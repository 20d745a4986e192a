// Prints the processor time a typed key costs bankedit at the start menu, against an ncurses
// program echoing the same keys and against a raw echo (one read and one write a key): each
// program on a pty of 80x25 of its own (TERM=xterm-256color), 600 keys typed one at a time (the
// next once the echo of the last has arrived): 150 characters, then Ctrl-U, which clears the
// line, and again; then Ctrl-C. The time is the child's user and system time over the whole run,
// start included (wait4), divided by the keys; the bytes are what the terminal received from the
// first key to the echo of the last, set against the least bytes for the same keys: for each key
// the fewest bytes that bring the terminal from the last screen to the next (least_bytes.h, from
// the first screen bankedit draws in-process), each replayed on libvterm to show that screen.
// Not a test: the timed figures vary with the machine. BENCH_BANKEDIT names another bankedit to
// measure in the same way.
//
//   typing_cpu [runs] [--rows]   (default 11; median, least and most of each; --rows: the figures
//                                 for the benchmark table)
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bankedit/screens/editor.h"
#include "bench/child_run.h"
#include "bench/figures.h"
#include "bench/least_bytes.h"
#include "bench/measuring_host.h"
#include "common/file_system.h"
#include "tests/support/screen_oracle.h"
#include "tests/support/vterm_screen.h"

namespace {

constexpr int Keys = 600;
constexpr int Line = 150;  // characters typed before each Ctrl-U

struct Program {
  const char* name;
  const char* path;  // empty: not built here
};

struct Run {
  double cpu_us = 0;      // user + system time of the whole run
  std::size_t bytes = 0;  // received from the first key to the echo of the last
};

[[noreturn]] void Fail(const char* program, const char* what) {
  std::fprintf(stderr, "typing_cpu: %s: %s\n", program, what);
  std::exit(1);
}

// Appends what one read brings within `wait_ms`; false when nothing came (or the terminal closed).
bool ReadSome(int master, std::string& out, int wait_ms) {
  pollfd ready{master, POLLIN, 0};
  if (::poll(&ready, 1, wait_ms) <= 0) return false;
  char buffer[4096];
  const ssize_t got = ::read(master, buffer, sizeof buffer);
  if (got <= 0) return false;
  out.append(buffer, static_cast<std::size_t>(got));
  return true;
}

// The typed keys: letters and digits in turn, a Ctrl-U after each `Line` of them.
std::string TypedKeys() {
  static constexpr char Cycle[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string keys;
  for (int i = 0; i < Keys; ++i)
    keys += (i + 1) % (Line + 1) == 0 ? '\x15' : Cycle[i % (sizeof Cycle - 1)];
  return keys;
}

// The least bytes for `keys` at the start menu, a key at a time, from the first screen bankedit
// draws: each key's least is replayed on libvterm, which must then show that key's screen.
std::size_t LeastBytesOf(const std::string& keys) {
  bench::MeasuringHost host(keys);
  bankedit::RunEditor(host, common::PosixFileSystem());
  bench::TerminalPicture picture;
  testkit::VtermScreen term(terminal::Rows, terminal::Cols);
  picture.Feed(host.sent()[0]);
  term.Feed(host.sent()[0]);
  std::size_t total = 0;
  for (std::size_t key = 1; key <= keys.size(); ++key) {
    const terminal::CellScreen& screen = host.screens()[key];
    const std::string least = bench::LeastBytes(picture, screen);
    picture.Feed(least);
    term.Feed(least);
    if (!testkit::CompareView(screen, term, 0).empty()) Fail("least bytes", "a replay differs");
    total += least.size();
  }
  return total;
}

Run TypeInto(const Program& program, const std::string& dir, const std::string& keys) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) Fail(program.name, "forkpty failed");
  if (pid == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execl(program.path, program.path, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string out;
  // Raw mode first (a key sent before it would go through the line discipline), then the first
  // screen, which is whole once nothing more comes for a while.
  for (int i = 0;; ++i) {
    termios modes{};
    if (::tcgetattr(master, &modes) == 0 && (modes.c_lflag & ICANON) == 0) break;
    if (i == 5000) Fail(program.name, "never set raw mode");
    ReadSome(master, out, 1);
  }
  while (ReadSome(master, out, 100)) {
  }
  const std::size_t before = out.size();
  for (const char key : keys) {
    if (::write(master, &key, 1) != 1) Fail(program.name, "a key could not be sent");
    const std::size_t had = out.size();
    while (out.size() == had) {
      if (!ReadSome(master, out, 2000)) Fail(program.name, "no echo of a key");
    }
  }
  Run run;
  run.bytes = out.size() - before;
  // Ctrl-C, then Enter for as long as the program waits for a key (bankedit's after a break).
  int status = 0;
  rusage usage{};
  for (char key = 3;; key = '\r') {
    if (::write(master, &key, 1) != 1) Fail(program.name, "a key could not be sent");
    while (ReadSome(master, out, 200)) {
    }
    const pid_t ended = ::wait4(pid, &status, WNOHANG, &usage);
    if (ended == pid) break;
    if (ended != 0) Fail(program.name, "wait4 failed");
  }
  ::close(master);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(program.name, "did not end with 0");
  auto micros = [](const timeval& t) { return t.tv_sec * 1e6 + static_cast<double>(t.tv_usec); };
  run.cpu_us = micros(usage.ru_utime) + micros(usage.ru_stime);
  return run;
}

struct Figures {
  bench::Spread time;  // us per key
  double bytes = 0;    // per key
};

Figures Summary(const std::vector<Run>& runs) {
  std::vector<double> times;
  for (const Run& run : runs) times.push_back(run.cpu_us / Keys);
  return Figures{bench::SpreadOf(times), static_cast<double>(runs.front().bytes) / Keys};
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = bench::Repetitions(argc, argv, 11);
  const bool rows_only = bench::RowsWanted(argc, argv);
  const std::vector<Program> programs = {
      {"bankedit", bench::BankeditUnderTest()},
      {"ncurses echo", NCURSES_ECHO_PATH},
      {"raw echo", RAW_ECHO_PATH},
  };
  char dir_template[] = "/tmp/typing_cpu.XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 1;
  const std::string dir = dir_template;
  const std::string keys = TypedKeys();
  std::vector<std::vector<Run>> runs(programs.size());
  // The programs take turns, so that a slower spell of the machine falls on all of them.
  for (int i = 0; i < repetitions; ++i) {
    for (std::size_t p = 0; p < programs.size(); ++p) {
      if (*programs[p].path != '\0') runs[p].push_back(TypeInto(programs[p], dir, keys));
    }
  }
  std::filesystem::remove_all(dir);
  const double least = static_cast<double>(LeastBytesOf(keys)) / Keys;

  std::vector<Figures> figures(programs.size());
  for (std::size_t p = 0; p < programs.size(); ++p) {
    if (!runs[p].empty()) figures[p] = Summary(runs[p]);
  }
  if (rows_only) {
    const char* section = "Processor time per typed key (pty)";
    const std::string figure = "bankedit, " + std::to_string(Keys) + " keys at the start menu (" +
                               std::to_string(repetitions) + " runs)";
    auto timed = [&](std::size_t reference, const char* what) {
      bench::Emit(bench::TimedRow(section, figure, figures[0].time, what, figures[reference].time,
                                  "us/key"));
    };
    if (!runs[1].empty()) timed(1, "an ncurses program echoing them");
    timed(2, "a raw echo, one read and one write a key");
    bench::Emit({section, "bytes to the terminal per typed key", figures[0].bytes,
                 "the least bytes for the same keys, replayed", least, "bytes/key"});
    return 0;
  }
  std::printf(
      "%d keys typed one at a time at the start menu (Ctrl-U after each %d), %d runs each\n", Keys,
      Line, repetitions);
  std::printf("%-14s %12s %10s %10s %10s\n", "program", "us/key", "least", "most", "bytes/key");
  for (std::size_t p = 0; p < programs.size(); ++p) {
    if (runs[p].empty()) {
      std::printf("%-14s %12s\n", programs[p].name, "(not built: no ncurses)");
      continue;
    }
    const Figures& f = figures[p];
    std::printf("%-14s %12.1f %10.1f %10.1f %10.3f\n", programs[p].name, f.time.median,
                f.time.least, f.time.most, f.bytes);
  }
  std::printf(
      "(us/key: the child's user and system time over the whole run, divided by the keys;\n"
      " the median of the runs, and the least and most of them)\n");
  std::printf("least bytes for the same keys, replayed: %.3f a key (bankedit %.2fx)\n", least,
              figures[0].bytes / least);
  return 0;
}
