#include "doorsetup/run_location.h"

#include <array>
#include <cstdio>

namespace doorsetup {
namespace {

// Fixed numbers, so that a report reads the same from build to build. Append new files at the
// end; never renumber (a file that is gone keeps its number).
constexpr std::array<std::string_view, 9> SourceFiles = {
    "main.cpp",           "io_result.cpp",         "setup_console.cpp",
    "line_editor.cpp",    "read_integer.cpp",      "setup_files.cpp",
    "setup_dialogue.cpp", "setup_file_system.cpp", "run_location.cpp",
};

std::string_view Basename(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::uint16_t SourceFileNumber(std::string_view file_name) {
  const std::string_view basename = Basename(file_name);
  for (std::size_t i = 0; i < SourceFiles.size(); ++i) {
    if (SourceFiles[i] == basename) return static_cast<std::uint16_t>(i + 1);
  }
  // A 16-bit FNV-1a hash of the name with the top bit set: never one of the numbered files.
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : basename) {
    hash ^= c;
    hash *= 16777619u;
  }
  return static_cast<std::uint16_t>(((hash >> 16) ^ hash) | 0x8000u);
}

std::string FormatLocation(const std::source_location& where) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X",
                static_cast<unsigned>(SourceFileNumber(where.file_name())),
                static_cast<unsigned>(where.line() & 0xFFFFu));
  return text;
}

}  // namespace doorsetup
