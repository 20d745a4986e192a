#include "tests/support/job_control.h"

#include <signal.h>

#include <fstream>

#include "tests/support/pty_session.h"

namespace testkit {

ChildSpec UnderJobControl(ChildSpec child, const std::string& pid_file) {
  static constexpr const char* Wrapper = R"(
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
  std::vector<std::string> argv = {"/usr/bin/perl", "-e", Wrapper, pid_file};
  argv.insert(argv.end(), child.argv.begin(), child.argv.end());
  child.argv = std::move(argv);
  return child;
}

pid_t PidFromFile(const std::string& pid_file) {
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  return pid;
}

char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t paren = line.rfind(')');
  return paren == std::string::npos || paren + 2 >= line.size() ? '?' : line[paren + 2];
}

testing::AssertionResult WaitUntil(PtySession& s, const std::function<bool()>& done,
                                   const std::string& what) {
  for (int round = 0; round < 250; ++round) {
    if (done()) return testing::AssertionSuccess();
    (void)s.WaitFor([](const PtySession&) { return false; }, what, milliseconds(20));
  }
  return testing::AssertionFailure() << "timed out waiting for " << what << "\n" << s.ScreenDump();
}

testing::AssertionResult StopAndWait(PtySession& s, pid_t pid) {
  const size_t before = s.Raw().size();
  if (::kill(pid, SIGTSTP) != 0) return testing::AssertionFailure() << "cannot send SIGTSTP";
  return WaitUntil(
      s,
      [&] {
        return ProcessState(pid) == 'T' && s.Raw().find("\x1b[0 q", before) != std::string::npos;
      },
      "the process stopped");
}

}  // namespace testkit
