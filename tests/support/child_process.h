// What the pty session and the headless runner share: how a program under test is described,
// how its end is reported, and the child-side setup done between fork and exec.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace testkit {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

inline constexpr milliseconds DefaultTimeout{10'000};

// An ordinary user to run the program as (permission bits only stop such a user, never root).
struct RunAs {
  uid_t uid;
  gid_t gid;
};

// The unprivileged user the tests run programs as when they run as root ("nobody"); when the
// tests run as an ordinary user already, none is needed.
std::optional<RunAs> OrdinaryUser();

struct ResourceLimit {
  int resource;  // RLIMIT_*
  rlim_t value;  // both soft and hard limit
};

// The program to start and the world it starts in.
struct ChildSpec {
  std::vector<std::string> argv;           // argv[0] is the path that is executed
  std::string cwd;                         // empty: the test's own working directory
  std::map<std::string, std::string> env;  // added to (or replacing in) the test's environment
  std::vector<ResourceLimit> limits;       // set in the child before exec
  std::optional<RunAs> user;               // taken on after the cwd change, before exec
};

// How a child ended. Timeouts are reported rather than thrown so a test can say what it waited for.
struct ProcessStatus {
  enum class Kind { Exited, Signaled, TimedOut };
  Kind kind = Kind::TimedOut;
  int value = 0;  // exit code or signal number

  static ProcessStatus Exited(int code) { return {Kind::Exited, code}; }
  static ProcessStatus Signaled(int sig) { return {Kind::Signaled, sig}; }
  static ProcessStatus TimedOut() { return {Kind::TimedOut, 0}; }
  static ProcessStatus FromWait(int wstatus);

  bool exited() const { return kind == Kind::Exited; }
  bool signaled() const { return kind == Kind::Signaled; }
  bool timed_out() const { return kind == Kind::TimedOut; }
  std::string ToString() const;
  friend bool operator==(const ProcessStatus&, const ProcessStatus&) = default;
};

std::ostream& operator<<(std::ostream& os, const ProcessStatus& status);

namespace detail {

// argv and envp built before fork, so the child only uses async-signal-safe calls.
class ExecImage {
 public:
  ExecImage(const ChildSpec& child, const std::map<std::string, std::string>& fixed_env);
  char* const* argv() const { return argv_.data(); }
  char* const* envp() const { return envp_.data(); }
  const char* path() const { return strings_.front().c_str(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// Child side, after the standard descriptors are in place: default signal dispositions (under a
// file size limit too: a program that writes past it must ignore SIGXFSZ itself), limits, cwd,
// close every other descriptor except `report_fd`, exec. On failure writes errno to report_fd and
// _exits 127. Never returns.
[[noreturn]] void ExecChild(const ChildSpec& child, const ExecImage& image, int report_fd);

// Child side: reports errno through report_fd and _exits 127.
[[noreturn]] void FailChild(int report_fd);

// Parent side: reads the report pipe (close-on-exec, so EOF means exec succeeded). Returns 0 or
// the errno the child reported.
int ReadExecReport(int report_fd);

// A descriptor that polls readable once `pid` has ended, so waits need no sleeping.
int OpenPidFd(pid_t pid);

// Reaps `pid` if it has ended; returns true and sets `status` (and `peak_rss_kb`, the child's
// peak resident memory, when given) when it has.
bool TryReap(pid_t pid, ProcessStatus& status, long* peak_rss_kb = nullptr);

// Kills a child that is still running, and its process group, and reaps it.
void KillAndReap(pid_t pid);

}  // namespace detail
}  // namespace testkit
