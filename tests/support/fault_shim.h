// Running a real program with file faults: preload FAULT_SHIM_PATH and put the setting built
// here in ZANDORO_FAULT. Each fault fails the nth call (from 1) of one operation on
// QUESTION.DAT, or on the file named in ZANDORO_FAULT_FILE (and the new file written beside it
// under a name that holds its own). With the sanitizer build the child also needs
// ASAN_OPTIONS=verify_asan_link_order=0, since the shim is loaded ahead of the runtime.
#pragma once

#include <initializer_list>
#include <string>

namespace testkit {

inline constexpr const char* SettingVariable = "ZANDORO_FAULT";
inline constexpr const char* FileVariable = "ZANDORO_FAULT_FILE";
inline constexpr const char* AsanOptions = "verify_asan_link_order=0";

#ifdef FAULT_SHIM_PATH
inline constexpr const char* LibraryPath = FAULT_SHIM_PATH;
#endif

// The operations the shim counts.
enum class Op { Open, Pread, Pwrite, Ftruncate, Close, Write, Fsync, Rename };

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
  static constexpr const char* Names[] = {"open",  "pread", "pwrite", "ftruncate",
                                          "close", "write", "fsync",  "rename"};
  std::string setting;
  for (const Fault& fault : faults) {
    if (!setting.empty()) setting += ',';
    setting += Names[static_cast<int>(fault.op)];
    setting += ':' + fault.effect + ':' + std::to_string(fault.nth);
  }
  return setting;
}

}  // namespace testkit
