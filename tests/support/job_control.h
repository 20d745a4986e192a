// Job control for end-to-end tests: a program run as the foreground process group of a wrapper
// that stays in the pty's session, the run state of a process, and waits on what is not output.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <string>

#include "tests/support/child_process.h"

namespace testkit {

class PtySession;

// `child` run under a small wrapper, so that its process group is not orphaned (the kernel
// drops SIGTSTP for those) and it can be stopped and continued. The wrapper makes the child the
// pty's foreground group, writes the child's pid into `pid_file` and ends with its status; cwd,
// environment and limits are the child's.
ChildSpec UnderJobControl(ChildSpec child, const std::string& pid_file);

// The pid the wrapper wrote, 0 when there is none.
pid_t PidFromFile(const std::string& pid_file);

// The state letter of /proc/PID/stat ('T' stopped, 'S' sleeping, ...), '?' when unreadable.
char ProcessState(pid_t pid);

// Reads output in short rounds until `done` holds (the state of another process is not output,
// so a single long wait could miss it); the failure shows the screen.
testing::AssertionResult WaitUntil(PtySession& s, const std::function<bool()>& done,
                                   const std::string& what);

// Stops `pid` with SIGTSTP and waits until it is stopped and what it wrote before the stop (up
// to the cursor shape it gives back) has been read.
testing::AssertionResult StopAndWait(PtySession& s, pid_t pid);

}  // namespace testkit
