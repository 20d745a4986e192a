// The location in the fatal error report: "FFFF:LLLL", a number for the source file of the
// failing step and its line, each as four upper-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace doorsetup {

// Each of the setup program's own source files has a fixed number, from 1; any other file gets a
// number with the top bit set. `file_name` may be a path; only its last component counts.
std::uint16_t SourceFileNumber(std::string_view file_name);

std::string FormatLocation(const std::source_location& where);

}  // namespace doorsetup
