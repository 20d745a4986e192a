// The result of the setup program's steps that can fail (the file steps and the number reader),
// and the test made after each: the first failure ends the run with the fatal error report.
#pragma once

#include <cstdint>
#include <source_location>

namespace doorsetup {

// 0 for success, otherwise an error number (106: not a number; the file errors of the writer).
using IoResult = std::uint16_t;

inline constexpr IoResult NotANumber = 106;

// Thrown by FatalRunError and caught once, at the top of the run, which prints "Runtime error N
// at SSSS:OOOO" and ends with N. `where` is the call site of the failing step.
struct RunErrorRaised {
  IoResult code;
  std::source_location where;
};

// Thrown when the break key ends the run; "^C" is already on the screen.
struct BreakRaised {};

[[noreturn]] void FatalRunError(IoResult code, std::source_location where);

// After every step that can fail: a failure ends the run through FatalRunError at the caller's
// location.
inline void CheckIoResult(IoResult result,
                          std::source_location where = std::source_location::current()) {
  if (result != 0) FatalRunError(result, where);
}

}  // namespace doorsetup
