// Running a real program with file faults: preload FAULT_SHIM_PATH and put the setting built
// here in ZANDORO_FAULT. Each fault fails the nth call (from 1) of one operation on
// QUESTION.DAT, or on the file named in ZANDORO_FAULT_FILE (and the new file written beside it
// under a name that holds its own; several names joined by ':' count together). With
// ZANDORO_FAULT_TRACE naming a file, the shim writes there one line for every call it counts
// (ReadTrace reads them back). With the sanitizer build the child also needs
// ASAN_OPTIONS=verify_asan_link_order=0, since the shim is loaded ahead of the runtime.
#pragma once

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace testkit {

inline constexpr const char* SettingVariable = "ZANDORO_FAULT";
inline constexpr const char* FileVariable = "ZANDORO_FAULT_FILE";
inline constexpr const char* TraceVariable = "ZANDORO_FAULT_TRACE";
inline constexpr const char* AsanOptions = "verify_asan_link_order=0";

// The ASAN_OPTIONS a child is given: the test's own, then `added` (the shim's by default).
inline std::string ChildAsanOptions(const std::string& added = AsanOptions) {
  const char* own = std::getenv("ASAN_OPTIONS");
  return own ? std::string(own) + ":" + added : added;
}

#ifdef FAULT_SHIM_PATH
inline constexpr const char* LibraryPath = FAULT_SHIM_PATH;
#endif

// The operations the shim counts.
enum class Op {
  Open,
  Pread,
  Pwrite,
  Ftruncate,
  Close,
  Write,
  Fsync,
  Rename,
  Stat,
  Fstat,
  Fchown,
  Fchmod,
  Unlink,
  Flock
};
inline constexpr const char* OpNames[] = {"open",   "pread",  "pwrite", "ftruncate", "close",
                                          "write",  "fsync",  "rename", "stat",      "fstat",
                                          "fchown", "fchmod", "unlink", "flock"};
inline constexpr int OpCount = static_cast<int>(std::size(OpNames));
static_assert(static_cast<int>(Op::Flock) + 1 == OpCount, "a name for every operation");

struct Fault {
  Op op;
  // An errno name ("EACCES", "ENOSPC"); "short=N": the call moves at most N bytes (pread,
  // pwrite, write only) and, after a short write, the next write fails with ENOSPC; "part=N": the
  // call moves at most N bytes and nothing else follows. Any of these may end in "+SIGTERM"
  // (or another signal name): the signal is raised inside the call, after its effect. A signal
  // name alone raises it after the call has been done as usual.
  std::string effect;
  int nth = 1;
};

inline std::string Setting(std::initializer_list<Fault> faults) {
  std::string setting;
  for (const Fault& fault : faults) {
    if (!setting.empty()) setting += ',';
    setting += OpNames[static_cast<int>(fault.op)];
    setting += ':' + fault.effect + ':' + std::to_string(fault.nth);
  }
  return setting;
}

// One counted call as the trace shows it.
struct TracedCall {
  Op op = Op::Open;
  int nth = 0;            // its number among the calls of its operation, from 1
  int file = 0;           // the index of its file among the names in ZANDORO_FAULT_FILE
  bool created = false;   // an open with O_CREAT, or a call on a descriptor such an open gave
  long offset = 0;        // pread, pwrite
  long count = 0;         // pread, pwrite, write: the bytes asked for
  long result = 0;        // what the call returned, -errno on failure
  bool injected = false;  // a fault changed the call
};

// Whether the trace file at `path` shows a call that a fault changed (without reading it all into
// calls, for the many runs of a sweep).
inline bool TraceShowsAFault(const std::string& path) {
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.find(" 1\n") != std::string::npos;  // the last field of a line: injected
}

// The calls in the trace file at `path`, in the order they were made; none when it is missing.
inline std::vector<TracedCall> ReadTrace(const std::string& path) {
  std::vector<TracedCall> calls;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    TracedCall call;
    int created = 0;
    int injected = 0;
    fields >> name >> call.nth >> call.file >> created >> call.offset >> call.count >>
        call.result >> injected;
    for (std::size_t i = 0; i < std::size(OpNames); ++i) {
      if (name == OpNames[i]) call.op = static_cast<Op>(i);
    }
    call.created = created != 0;
    call.injected = injected != 0;
    calls.push_back(call);
  }
  return calls;
}

}  // namespace testkit
