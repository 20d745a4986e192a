// Runs a program as its child, with the same standard streams, environment and directory, and
// then writes the child's peak resident memory as the last line of standard error
// ("peak_rss_kb=N") and ends as the child did. A child's peak counts the pages of the process it
// was forked from, so a large measuring process (a test, with a sanitizer's shadow memory) would
// hide a small program's own figure; forked from this small one, the figure is the program's.
// Built without sanitizers for that reason.
//
//   peak_memory PROGRAM [ARGUMENTS...]
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const pid_t pid = ::fork();
  if (pid < 0) return 126;
  if (pid == 0) {
    ::execv(argv[1], argv + 1);
    ::_exit(127);
  }
  // Signals that end the program reach it too (same process group); this one waits.
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGQUIT, SIG_IGN);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 126;
  }
  std::fprintf(stderr, "peak_rss_kb=%ld\n", usage.ru_maxrss);
  std::fflush(stderr);
  if (WIFSIGNALED(status)) {
    ::signal(WTERMSIG(status), SIG_DFL);
    ::raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}
