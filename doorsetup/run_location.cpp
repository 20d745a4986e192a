#include "doorsetup/run_location.h"

#include <array>

namespace doorsetup {
namespace {

// Fixed numbers, so that a report reads the same from build to build. Append new files at the
// end; never renumber (a file that is gone keeps its number). A test fails when a file that can
// make the report is missing.
constexpr std::array<std::string_view, 10> SourceFiles = {
    "main.cpp",         "io_result.cpp",    "setup_console.cpp",  "line_editor.cpp",
    "read_integer.cpp", "setup_files.cpp",  "setup_dialogue.cpp", "setup_file_system.cpp",
    "run_location.cpp", "setup_errors.cpp",
};

}  // namespace

constinit const std::span<const std::string_view> NumberedSourceFiles = SourceFiles;

}  // namespace doorsetup
