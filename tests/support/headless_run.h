// Runs a program with no controlling terminal at all (its own session, no tty opened), feeding
// its standard input and capturing its standard output and error.
#pragma once

#include <string>

#include "tests/support/child_process.h"

namespace testkit {

enum class StdinMode {
  Pipe,     // `input` written to a pipe, then the pipe is closed
  File,     // `input` in an unlinked regular file, read from its start
  DevNull,  // /dev/null
  Closed,   // descriptor 0 not open at all
};

struct HeadlessOptions {
  StdinMode stdin_mode = StdinMode::Pipe;
  std::string input;
  // When set, the child's standard output (a full device, a pipe whose reader has gone, a file)
  // instead of the captured one; `out` stays empty.
  int stdout_fd = -1;
  milliseconds timeout = DefaultTimeout;  // then the child is killed and the run reports it
};

struct HeadlessResult {
  ProcessStatus status;  // timed_out() when the child had to be killed
  std::string out;
  std::string err;
  long peak_rss_kb = 0;  // the child's peak resident memory, from its rusage
};

HeadlessResult HeadlessRun(const ChildSpec& child, const HeadlessOptions& options = {});

}  // namespace testkit
