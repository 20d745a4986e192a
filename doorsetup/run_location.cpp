#include "doorsetup/run_location.h"

#include <array>

#include "common/call_site.h"

namespace doorsetup {
namespace {

// Fixed numbers, so that a report reads the same from build to build. Append new files at the
// end; never renumber (a file that is gone keeps its number).
constexpr std::array<std::string_view, 10> SourceFiles = {
    "main.cpp",         "io_result.cpp",    "setup_console.cpp",  "line_editor.cpp",
    "read_integer.cpp", "setup_files.cpp",  "setup_dialogue.cpp", "setup_file_system.cpp",
    "run_location.cpp", "setup_errors.cpp",
};

}  // namespace

std::uint16_t SourceFileNumber(std::string_view file_name) {
  return common::CallSiteFileNumber(file_name, SourceFiles);
}

std::string FormatLocation(const std::source_location& where) {
  return common::FormatCallSite(where.file_name(), where.line(), SourceFiles);
}

}  // namespace doorsetup
