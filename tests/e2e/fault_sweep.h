// What the fault sweeps of both programs share: the failures each file call can meet
// (EffectsFor), the runs of a sweep spread over a few threads (RunEach), and the sweep's figures
// (SweepFigures), printed and recorded at its end. A sweep runs a flow once with the fault shim
// tracing its file calls, then once for every traced call and every failure that call can meet,
// with that one call failing, and checks the files and the report after each run.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/fault_shim.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace testkit {

// The failures a call can really meet, by operation: the errors its manual page lists among
// ENOENT, ENOTDIR, EACCES, EPERM, EROFS, EISDIR, EMFILE, ENFILE, ENOSPC, EDQUOT, EFBIG, EIO,
// ENXIO and EINTR, plus EIO for every call, since a failing disk or network file system can
// report it anywhere; a short transfer for the calls that move data.
// - open: a missing file or path (ENOENT, ENOTDIR), refusals (EACCES, EPERM, EROFS for write
//   access, EISDIR when a directory took the name), no descriptor left (EMFILE, ENFILE), a FIFO
//   or device of the name (ENXIO), EINTR (an open that waits); one that creates may also find
//   no room for the new entry (ENOSPC, EDQUOT). EFBIG is not among them: 64-bit opens never
//   meet an over-large file.
// - stat: ENOENT, ENOTDIR, EACCES (a directory on the path that may not be searched).
// - fstat: nothing but EIO; its other errors are a bad descriptor or buffer.
// - pread: EINTR, ENXIO (beyond what the device can reach), a short read.
// - pwrite, write: no room (ENOSPC, EDQUOT), the file size limit (EFBIG), a sealed file (EPERM),
//   EINTR, a short write (the disk filling up part-way: the next write then finds no room);
//   pwrite may also give ENXIO.
// - ftruncate: EINTR, EPERM, EFBIG.
// - fsync: ENOSPC, EDQUOT (delayed allocation meets the full disk), EROFS (a file that cannot
//   be synced).
// - close: EINTR, ENOSPC, EDQUOT (delayed write errors, as a network file system reports them).
// - rename: EACCES, EPERM, EROFS, EISDIR, ENOENT, ENOTDIR, ENOSPC, EDQUOT.
// - fchown, fchmod: EPERM, EROFS.
// - unlink: EACCES, EPERM, EROFS, EISDIR, ENOENT, ENOTDIR.
// - flock: no lock left (ENOLCK), EINTR (a lock that waits); EWOULDBLOCK, another program's
//   lock, is the tests of two programs at once.
// A short transfer lets half of the bytes asked for through (a sweep may move the cut to where a
// tear shows, see CutInside).
inline std::vector<std::string> EffectsFor(const TracedCall& call) {
  std::vector<std::string> effects;
  auto add = [&](std::initializer_list<const char*> names) {
    effects.insert(effects.end(), names.begin(), names.end());
  };
  switch (call.op) {
    case Op::Open:
      add({"ENOENT", "ENOTDIR", "EACCES", "EPERM", "EROFS", "EISDIR", "EMFILE", "ENFILE", "ENXIO",
           "EINTR"});
      if (call.created) add({"ENOSPC", "EDQUOT"});
      break;
    case Op::Stat:
      add({"ENOENT", "ENOTDIR", "EACCES"});
      break;
    case Op::Fstat:
      break;
    case Op::Pread:
      add({"EINTR", "ENXIO"});
      break;
    case Op::Pwrite:
      add({"ENXIO"});
      [[fallthrough]];
    case Op::Write:
      add({"ENOSPC", "EDQUOT", "EFBIG", "EPERM", "EINTR"});
      break;
    case Op::Ftruncate:
      add({"EINTR", "EPERM", "EFBIG"});
      break;
    case Op::Fsync:
      add({"ENOSPC", "EDQUOT", "EROFS"});
      break;
    case Op::Close:
      add({"EINTR", "ENOSPC", "EDQUOT"});
      break;
    case Op::Rename:
      add({"EACCES", "EPERM", "EROFS", "EISDIR", "ENOENT", "ENOTDIR", "ENOSPC", "EDQUOT"});
      break;
    case Op::Fchown:
    case Op::Fchmod:
      add({"EPERM", "EROFS"});
      break;
    case Op::Unlink:
      add({"EACCES", "EPERM", "EROFS", "EISDIR", "ENOENT", "ENOTDIR"});
      break;
    case Op::Flock:
      add({"ENOLCK", "EINTR"});
      break;
  }
  effects.push_back("EIO");
  const bool moves_data = call.op == Op::Pread || call.op == Op::Pwrite || call.op == Op::Write;
  if (moves_data && call.count > 1) effects.push_back("short=" + std::to_string(call.count / 2));
  return effects;
}

// The errno an effect names, 0 for a short transfer.
inline int EffectErrno(const std::string& effect) {
  static const std::pair<const char*, int> Names[] = {
      {"ENOENT", ENOENT}, {"ENOTDIR", ENOTDIR}, {"EACCES", EACCES}, {"EPERM", EPERM},
      {"EROFS", EROFS},   {"EISDIR", EISDIR},   {"EMFILE", EMFILE}, {"ENFILE", ENFILE},
      {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT},   {"EFBIG", EFBIG},   {"EIO", EIO},
      {"ENXIO", ENXIO},   {"EINTR", EINTR},     {"ENOLCK", ENOLCK},
  };
  for (const auto& [name, value] : Names) {
    if (effect == name) return value;
  }
  return 0;
}

// Where a short write of `after` over `before` should stop so that what it leaves differs from
// both: halfway between the first and the last byte it changes (1 when it changes none).
inline std::size_t CutInside(std::string_view before, std::string_view after) {
  std::size_t first = 0;
  while (first < after.size() && first < before.size() && before[first] == after[first]) ++first;
  if (first == after.size()) return 1;
  std::size_t last = after.size() - 1;
  while (last > first && last < before.size() && before[last] == after[last]) --last;
  return std::max<std::size_t>(1, (first + last + 1) / 2);
}

// One run of a sweep: call `index` of the clean run's trace failing with `effect`.
struct SweepCase {
  std::size_t index = 0;
  std::string effect;
};

// Every call of a clean run's trace with every failure it can meet.
inline std::vector<SweepCase> SweepCases(const std::vector<TracedCall>& clean) {
  std::vector<SweepCase> cases;
  for (std::size_t i = 0; i < clean.size(); ++i) {
    for (std::string& effect : EffectsFor(clean[i])) cases.push_back({i, std::move(effect)});
  }
  return cases;
}

// The shim's setting that fails `call` with `effect`.
inline std::string FailingSetting(const TracedCall& call, const std::string& effect) {
  return Setting({{call.op, effect, call.nth}});
}

// `run(i)` for i from 0 to count - 1, spread over at most four threads (the runs start child
// processes; more threads would only crowd the machine).
inline void RunEach(std::size_t count, const std::function<void(std::size_t)>& run) {
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (std::size_t i = next++; i < count; i = next++) run(i);
    });
  }
  for (std::thread& thread : pool) thread.join();
}

// How a headless run of a sweep ended, and what it wrote.
struct SpawnedRun {
  ProcessStatus status;
  std::string out;
  std::string err;
};

// `child` started with no controlling terminal (a session of its own), standard input read from
// `input`, its output going to files of `scratch` ("out", "err"): its pid, or -1 with the failure
// in `failure`. Started with posix_spawn rather than fork: a sweep starts thousands of children
// from a busy process with several threads, where fork's copy-on-write of the parent's memory
// would cost more than the runs themselves.
inline pid_t StartHeadless(const ChildSpec& child, const std::string& input, const TempDir& scratch,
                           std::string& failure) {
  scratch.Write("input", input);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!child.env.contains(entry.substr(0, entry.find('=')))) env_strings.push_back(entry);
  }
  for (const auto& [name, value] : child.env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = child.argv;
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const std::string in = (scratch / "input").string();
  const std::string out = (scratch / "out").string();
  const std::string err = (scratch / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!child.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, child.cwd.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned == 0) return pid;
  failure = "posix_spawn failed: " + std::string(strerror(spawned));
  return -1;
}

// `child` run as StartHeadless starts it, to its end.
inline SpawnedRun SpawnHeadless(const ChildSpec& child, const std::string& input,
                                const TempDir& scratch) {
  SpawnedRun run;
  const pid_t pid = StartHeadless(child, input, scratch, run.err);
  if (pid < 0) return run;
  // A run that never ends is killed after the usual timeout, and reported as timed out.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  struct pollfd ended = {pidfd, POLLIN, 0};
  const bool in_time = pidfd < 0 || poll(&ended, 1, static_cast<int>(DefaultTimeout.count())) > 0;
  if (pidfd >= 0) close(pidfd);
  if (!in_time) kill(pid, SIGKILL);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  run.status = in_time ? ProcessStatus::FromWait(wstatus) : ProcessStatus::TimedOut();
  run.out = scratch.Read("out");
  run.err = scratch.Read("err");
  return run;
}

// What one run of a sweep showed: whether the fault was met, whether a file was left damaged,
// and every rule it broke, one per line.
struct SweepVerdict {
  bool injected = false;
  bool damaged = false;
  std::size_t clean_up_runs = 0;  // runs with a clean-up call failing too (two calls failed)
  std::string problems;
  void Problem(const std::string& text) { problems += text + "\n"; }
};

// The calls a failing run made after its fault to take back what it had begun (a cut back, a
// record put back, a new file removed): calls a clean run never makes, so the sweep fails each
// of them once more, together with the fault that led to it. The report must still name the
// first fault; what the files hold then is beyond the program's power (the repair itself
// failed), so only the report is checked.
inline std::vector<TracedCall> CleanUpCalls(const std::vector<TracedCall>& run) {
  std::vector<TracedCall> calls;
  bool after = false;
  for (const TracedCall& call : run) {
    if (call.injected) {
      after = true;
      continue;
    }
    const bool repairs = call.op == Op::Ftruncate || call.op == Op::Unlink ||
                         call.op == Op::Pwrite || call.op == Op::Write;
    if (after && repairs) calls.push_back(call);
  }
  return calls;
}

// What a sweep did: its runs, the calls it failed, and the files it found damaged.
struct SweepFigures {
  std::size_t calls_traced = 0;  // by the clean run
  std::size_t runs = 0;
  std::size_t calls_failed = 0;
  std::size_t files_damaged = 0;

  // Printed as one line and kept as properties of the test.
  void Report(const std::string& flow) const {
    testing::Test::RecordProperty("fault_sweep_calls_traced", static_cast<int>(calls_traced));
    testing::Test::RecordProperty("fault_sweep_runs", static_cast<int>(runs));
    testing::Test::RecordProperty("fault_sweep_calls_failed", static_cast<int>(calls_failed));
    testing::Test::RecordProperty("fault_sweep_files_damaged", static_cast<int>(files_damaged));
    std::cout << "fault sweep (" << flow << "): " << calls_traced << " calls traced, " << runs
              << " runs, " << calls_failed << " calls failed, " << files_damaged
              << " files damaged\n";
  }
};

// The figures of a sweep whose runs gave `verdicts`; each run that broke a rule is a test
// failure, named by its call and its failure (the first 50 in full, then only counted).
inline SweepFigures Tally(const std::vector<TracedCall>& clean, const std::vector<SweepCase>& cases,
                          const std::vector<SweepVerdict>& verdicts) {
  SweepFigures figures;
  figures.calls_traced = clean.size();
  figures.runs = 1 + cases.size();
  std::size_t failing = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    figures.calls_failed += verdicts[i].injected + 2 * verdicts[i].clean_up_runs;
    figures.runs += verdicts[i].clean_up_runs;
    figures.files_damaged += verdicts[i].damaged;
    if (verdicts[i].problems.empty()) continue;
    if (++failing > 50) continue;
    const TracedCall& call = clean[cases[i].index];
    ADD_FAILURE() << OpNames[static_cast<int>(call.op)] << " " << call.nth << " (call "
                  << cases[i].index + 1 << " of " << clean.size() << ") failing with "
                  << cases[i].effect << ":\n"
                  << verdicts[i].problems;
  }
  EXPECT_EQ(failing, 0U) << "runs that broke a rule";
  return figures;
}

}  // namespace testkit
