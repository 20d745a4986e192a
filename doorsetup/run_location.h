// The location in the fatal error report: "FFFF:LLLL", a number for the source file of the
// failing step and its line, each as four upper-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

#include "common/call_site.h"

namespace doorsetup {

// The setup program's own source files, by basename, in the order of their numbers from 1: the
// one list the report's numbers come from. Every file that can make the report is in it.
extern const std::span<const std::string_view> NumberedSourceFiles;

// Each of the setup program's own source files has a fixed number, from 1; any other file gets a
// number with the top bit set. `file_name` may be a path; only its last component counts.
//   std::uint16_t SourceFileNumber(std::string_view file_name);
inline constexpr auto& SourceFileNumber = common::CallSiteFileNumberIn<NumberedSourceFiles>;

//   std::string FormatLocation(const std::source_location& where);
inline constexpr auto& FormatLocation = common::FormatCallSiteIn<NumberedSourceFiles>;

}  // namespace doorsetup
