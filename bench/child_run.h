// Running a real program for a bench: headless (standard input from a file, output discarded,
// no controlling terminal) or on a pseudo-terminal of 80x25 of its own, with its wall time and
// peak resident memory.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/figures.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double MicrosSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

struct ChildRun {
  double micros = 0;
  long max_rss_kib = 0;
  int status = 0;  // as waitpid gives it
};

inline ChildRun Reap(pid_t pid, Clock::time_point start) {
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) std::abort();
  return ChildRun{MicrosSince(start), usage.ru_maxrss, status};
}

// Runs `program` (with `arguments`) in `dir` with standard input from `input_path` and standard
// output to `output_path` (discarded unless told), in a session of its own (so with no
// controlling terminal). It must end with one of `statuses` (0 unless told).
inline ChildRun RunHeadless(const char* program, const std::string& dir,
                            const std::string& input_path,
                            const std::vector<std::string>& arguments = {},
                            std::initializer_list<int> statuses = {0},
                            const std::string& output_path = "/dev/null") {
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    ::setsid();
    const int in = ::open(input_path.c_str(), O_RDONLY);
    const int out = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || err < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execv(program, argv.data());
    ::_exit(127);
  }
  const ChildRun run = Reap(pid, start);
  if (!WIFEXITED(run.status) ||
      std::find(statuses.begin(), statuses.end(), WEXITSTATUS(run.status)) == statuses.end()) {
    std::fprintf(stderr, "%s ended with status %d\n", program, run.status);
    std::exit(1);
  }
  return run;
}

// Whole files, for the benches' fixtures and their checks; a failure ends the bench.
inline std::string ReadWhole(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char chunk[65536];
  for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) {
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

// A new file each time: truncating one that holds data would have the file system write it out
// (ext4 does, to spare a crash the empty file), and the next run would wait for that.
inline void WriteWhole(const std::string& path, std::string_view bytes) {
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  ::close(fd);
}

#ifdef BANKEDIT_PATH
// The bankedit measured: the one built here, or the one BENCH_BANKEDIT names (another build, to
// set two against the same floors).
inline const char* BankeditUnderTest() {
  const char* other = std::getenv("BENCH_BANKEDIT");
  return other != nullptr && *other != '\0' ? other : BANKEDIT_PATH;
}
#endif

// `ours` and `floor` (each giving the microseconds of its run) run `repetitions` times each,
// taking turns and each time after `prepare`, so that a slower spell of the machine falls on both
// and neither always runs on a warm cache; the spreads of their times.
template <typename Prepare, typename Ours, typename Floor>
std::pair<Spread, Spread> TimeInTurns(int repetitions, Prepare prepare, Ours ours, Floor floor) {
  std::vector<double> our_times, floor_times;
  for (int i = 0; i < repetitions; ++i) {
    for (int turn = 0; turn < 2; ++turn) {
      prepare();
      if ((i + turn) % 2 == 0) {
        our_times.push_back(ours());
      } else {
        floor_times.push_back(floor());
      }
    }
  }
  return {SpreadOf(our_times), SpreadOf(floor_times)};
}

// A program on a pty of 80x25 of its own (its controlling terminal), TERM=xterm-256color.
class PtyChild {
 public:
  PtyChild(const char* program, const std::string& dir, const char* argument = nullptr)
      : start_(Clock::now()) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      ::setenv("TERM", "xterm-256color", 1);
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      ::execl(program, program, argument, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~PtyChild() {
    if (pid_ > 0) Kill();
    ::close(master_);
  }
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  Clock::time_point start() const { return start_; }
  const std::string& output() const { return output_; }

  // Reads what the program writes until `done(output)` holds, or until nothing has come for
  // `quiet_ms` (the program waits), or the program has closed the terminal. False unless done.
  template <typename Done>
  bool ReadUntil(Done done, int quiet_ms = 2000) {
    char buffer[4096];
    while (!done(output_)) {
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, quiet_ms) <= 0) return false;
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) return false;
      output_.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }

  // Waits until the program has put the terminal in raw mode, reading its output meanwhile
  // (keys sent earlier would still go through the line discipline).
  void WaitForRawMode() {
    for (int i = 0; i < 5000; ++i) {
      termios modes{};
      if (::tcgetattr(master_, &modes) == 0 && (modes.c_lflag & ICANON) == 0) return;
      ReadUntil([](const std::string&) { return false; }, 1);
    }
    std::fprintf(stderr, "bench: the program never set raw mode\n");
    std::exit(1);
  }

  void Send(std::string_view keys) {
    while (!keys.empty()) {
      const ssize_t n = ::write(master_, keys.data(), keys.size());
      if (n <= 0) std::abort();
      keys.remove_prefix(static_cast<std::size_t>(n));
      ReadUntil([](const std::string&) { return false; }, 0);
    }
  }

  // Ends the program at once and reaps it (one that has ended already keeps its status).
  ChildRun Kill() {
    ::kill(pid_, SIGKILL);
    const ChildRun run = Reap(pid_, start_);
    pid_ = -1;
    return run;
  }

  // Reads until the program has closed the terminal (or has been silent for 10 s), then reaps it.
  ChildRun Finish() {
    ReadUntil([](const std::string&) { return false; }, 10000);
    return Kill();
  }

 private:
  Clock::time_point start_;
  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
};

}  // namespace bench
