/*
 * Starts a program under test and follows it to its end. The parent builds the argument and
 * environment arrays as an ExecImage, and the forked child then applies limits, signals, directory
 * and user before exec. A step that fails there sends its errno through the report descriptor,
 * which tells a failed start from a program that itself exits with 127. The parent reads that
 * report, then polls, reaps or kills the child, and wait results become a ProcessStatus.
 */
#include "tests/support/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

extern char** environ;

namespace testkit {

ProcessStatus ProcessStatus::FromWait(int wstatus) {
  if (WIFEXITED(wstatus)) return Exited(WEXITSTATUS(wstatus));
  if (WIFSIGNALED(wstatus)) return Signaled(WTERMSIG(wstatus));
  return TimedOut();
}

std::string ProcessStatus::ToString() const {
  switch (kind) {
    case Kind::Exited:
      return "exit status " + std::to_string(value);
    case Kind::Signaled:
      return "killed by signal " + std::to_string(value) + " (" + strsignal(value) + ")";
    case Kind::TimedOut:
      break;
  }
  return "still running (timed out)";
}

std::ostream& operator<<(std::ostream& os, const ProcessStatus& status) {
  return os << status.ToString();
}

std::optional<RunAs> OrdinaryUser() {
  if (geteuid() != 0) return std::nullopt;
  if (const passwd* nobody = getpwnam("nobody")) return RunAs{nobody->pw_uid, nobody->pw_gid};
  return RunAs{65534, 65534};
}

namespace detail {

ExecImage::ExecImage(const ChildSpec& child, const std::map<std::string, std::string>& fixed_env) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    env[std::string(entry.substr(0, eq))] = std::string(entry.substr(eq + 1));
  }
  // Later assignments win, so the child's own settings override the fixed ones, which override the
  // inherited environment.
  for (const auto& [k, v] : fixed_env) env[k] = v;
  for (const auto& [k, v] : child.env) env[k] = v;

  // strings_ is filled completely before any pointer into it is taken.
  strings_ = child.argv;
  // Keeps path() valid for an empty argv, since it takes the front string.
  if (strings_.empty()) strings_.emplace_back("/bin/false");
  const size_t argc = strings_.size();
  for (const auto& [k, v] : env) strings_.push_back(k + "=" + v);
  // With two arguments and one variable, indexes 0 and 1 go to argv_ and index 2 to envp_.
  for (size_t i = 0; i < strings_.size(); ++i) {
    (i < argc ? argv_ : envp_).push_back(strings_[i].data());
  }
  argv_.push_back(nullptr);
  envp_.push_back(nullptr);
}

namespace {

void CloseAllExcept(int keep) {
  auto close_span = [](unsigned lo, unsigned hi) {
    if (lo > hi) return;
    if (close_range(lo, hi, 0) == 0) return;
    // Fallback for when close_range fails, capped because hi may be the largest unsigned value.
    for (unsigned fd = lo; fd <= hi && fd < 65536; ++fd) close(static_cast<int>(fd));
  };
  if (keep < 3) {
    close_span(3, ~0U);
    return;
  }
  // Keeping 5 closes 3 to 4 and 6 upward; keeping 3 makes this first span empty.
  close_span(3, static_cast<unsigned>(keep) - 1);
  close_span(static_cast<unsigned>(keep) + 1, ~0U);
}

}  // namespace

void FailChild(int report_fd) {
  // Saved first, as write may change errno.
  int err = errno;
  (void)!write(report_fd, &err, sizeof err);
  // Skips the exit handlers and stdio buffers inherited from the parent.
  _exit(127);
}

void ExecChild(const ChildSpec& child, const ExecImage& image, int report_fd) {
  for (const auto& limit : child.limits) {
    struct rlimit rl = {limit.value, limit.value};
    if (setrlimit(limit.resource, &rl) != 0) FailChild(report_fd);
  }
  // Only "ignored" survives exec; make sure nothing the test runner ignores leaks into the child.
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  // SIGKILL and SIGSTOP refuse a new action, so failures are ignored here.
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  if (!child.cwd.empty() && chdir(child.cwd.c_str()) != 0) FailChild(report_fd);
  if (child.user) {
    // Groups go first and the uid last, because after setuid the process no longer has the
    // privilege to change its groups.
    if (setgroups(0, nullptr) != 0 || setgid(child.user->gid) != 0 ||
        setuid(child.user->uid) != 0) {
      FailChild(report_fd);
    }
  }
  CloseAllExcept(report_fd);
  execve(image.path(), image.argv(), image.envp());
  FailChild(report_fd);
}

int ReadExecReport(int report_fd) {
  int err = 0;
  ssize_t n;
  do {
    n = read(report_fd, &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  // End of file, a short read and a read error all give 0.
  return n == static_cast<ssize_t>(sizeof err) ? err : 0;
}

int OpenPidFd(pid_t pid) {
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "pidfd_open");
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

bool TryReap(pid_t pid, ProcessStatus& status, long* peak_rss_kb) {
  int wstatus = 0;
  struct rusage usage = {};
  pid_t r;
  do {
    r = wait4(pid, &wstatus, WNOHANG, &usage);
  } while (r < 0 && errno == EINTR);
  // Zero means the child is still running; status stays untouched then and on error.
  if (r != pid) return false;
  status = ProcessStatus::FromWait(wstatus);
  if (peak_rss_kb != nullptr) *peak_rss_kb = usage.ru_maxrss;
  return true;
}

void KillAndReap(pid_t pid) {
  // The child leads its own session and process group; take whatever it started with it.
  kill(-pid, SIGKILL);
  // Reaches the child even if it has not yet set up its own group.
  kill(pid, SIGKILL);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace detail
}  // namespace testkit
