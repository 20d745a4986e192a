// The location a fatal report names: "FFFF:LLLL", a number for the source file of the failing
// call and its line, each as four upper-case hexadecimal digits. Each program numbers its own
// source files; any other file gets a number with the top bit set.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace common {

// The position (from 1) of the last component of `file_name` in `numbered_files`; otherwise a
// 16-bit FNV-1a hash of that name with the top bit set, never one of the numbered files.
std::uint16_t CallSiteFileNumber(std::string_view file_name,
                                 std::span<const std::string_view> numbered_files);

std::string FormatCallSite(std::string_view file_name, std::uint32_t line,
                           std::span<const std::string_view> numbered_files);

}  // namespace common
