// The location a fatal report names: "FFFF:LLLL", a number for the source file of the failing
// call and its line, each as four upper-case hexadecimal digits. Each program numbers its own
// source files; any other file gets a number with the top bit set.
#pragma once

#include <cstdint>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

namespace common {

// The position (from 1) of the last component of `file_name` in `numbered_files`; otherwise a
// 16-bit FNV-1a hash of that name with the top bit set, never one of the numbered files.
std::uint16_t CallSiteFileNumber(std::string_view file_name,
                                 std::span<const std::string_view> numbered_files);

// "FFFF:LLLL": the file's number as above and the line (its low 16 bits).
std::string FormatCallSite(const std::source_location& where,
                           std::span<const std::string_view> numbered_files);

// The two above over one program's list, given once as the template argument, so that a program
// names them for its own files without writing them again:
//   inline constexpr auto& SourceFileNumber = common::CallSiteFileNumberIn<SourceFiles>;
template <const auto& numbered_files>
std::uint16_t CallSiteFileNumberIn(std::string_view file_name) {
  return CallSiteFileNumber(file_name, numbered_files);
}
template <const auto& numbered_files>
std::string FormatCallSiteIn(const std::source_location& where) {
  return FormatCallSite(where, numbered_files);
}

}  // namespace common
