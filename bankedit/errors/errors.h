// The editor's errors: each a number and a message. A failing operation never returns to its
// caller: it raises the error, and the program ends with the fatal error report.
#pragma once

#include <cstdint>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

#include "common/call_site.h"

namespace bankedit {

enum class ErrorCode : int {
  IllegalFunctionCall = 5,
  OutOfMemory = 7,
  DeviceFault = 25,
  BadFileNameOrNumber = 52,
  FileAlreadyOpen = 55,
  DeviceIoError = 57,
  DiskFull = 61,
  InputPastEndOfFile = 62,
  BadRecordNumber = 63,
  TooManyFiles = 67,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
  DiskNotReady = 71,
  DiskMediaError = 72,
  PathFileAccessError = 75,
  PathNotFound = 76,
};

std::string_view ErrorMessage(ErrorCode code);

// Thrown by an operation that fails; caught once, at the top of the program, which prints the
// report and ends. `where` is the call site of the failing operation.
struct FatalErrorRaised {
  ErrorCode code;
  std::source_location where;
};

[[noreturn]] void FatalError(ErrorCode code,
                             std::source_location where = std::source_location::current());

// The editor's own source files, by basename, in the order of their numbers from 1: the one list
// the report's numbers come from. Every file that can make the report is in it.
extern const std::span<const std::string_view> NumberedSourceFiles;

// The number that stands for a source file in the report's location: each of the editor's own
// source files has a fixed one, from 1; any other file gets a number with the top bit set.
// `file_name` may be a path; only its last component counts.
//   std::uint16_t SourceFileNumber(std::string_view file_name);
inline constexpr auto& SourceFileNumber = common::CallSiteFileNumberIn<NumberedSourceFiles>;

// The location printed in the report: "FFFF:LLLL", a number for the source file and the line,
// both as four upper-case hexadecimal digits.
//   std::string FormatLocation(const std::source_location& where);
inline constexpr auto& FormatLocation = common::FormatCallSiteIn<NumberedSourceFiles>;

}  // namespace bankedit
