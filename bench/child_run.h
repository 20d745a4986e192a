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
#include <vector>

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

// Runs `program` (with `arguments`) in `dir` with standard input from `input_path` and output
// discarded, in a session of its own (so with no controlling terminal). It must end with one of
// `statuses` (0 unless told).
inline ChildRun RunHeadless(const char* program, const std::string& dir,
                            const std::string& input_path,
                            const std::vector<std::string>& arguments = {},
                            std::initializer_list<int> statuses = {0}) {
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    ::setsid();
    const int in = ::open(input_path.c_str(), O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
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
