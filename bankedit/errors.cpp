#include "bankedit/errors.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace bankedit {

std::string_view ErrorMessage(ErrorCode code) {
  switch (code) {
    case ErrorCode::IllegalFunctionCall:
      return "Illegal function call";
    case ErrorCode::OutOfMemory:
      return "Out of memory";
    case ErrorCode::DeviceFault:
      return "Device fault";
    case ErrorCode::BadFileNameOrNumber:
      return "Bad file name or number";
    case ErrorCode::FileAlreadyOpen:
      return "File already open";
    case ErrorCode::DeviceIoError:
      return "Device I/O error";
    case ErrorCode::DiskFull:
      return "Disk full";
    case ErrorCode::InputPastEndOfFile:
      return "Input past end of file";
    case ErrorCode::BadRecordNumber:
      return "Bad record number";
    case ErrorCode::TooManyFiles:
      return "Too many files";
    case ErrorCode::DeviceUnavailable:
      return "Device unavailable";
    case ErrorCode::PermissionDenied:
      return "Permission denied";
    case ErrorCode::DiskNotReady:
      return "Disk not ready";
    case ErrorCode::DiskMediaError:
      return "Disk-media error";
    case ErrorCode::PathFileAccessError:
      return "Path/File access error";
    case ErrorCode::PathNotFound:
      return "Path not found";
  }
  return "Unknown error";
}

void FatalError(ErrorCode code, std::source_location where) {
  throw FatalErrorRaised{code, where};
}

namespace {

// Source files of the editor get small fixed numbers, so a report reads the same from build to
// build. Append new files at the end; never renumber: a file that is gone, such as
// line_entry.cpp, keeps its number.
constexpr std::array<std::string_view, 20> SourceFiles = {
    "main.cpp",         "errors.cpp",         "question_file.cpp", "question_record.cpp",
    "file_system.cpp",  "file_errors.cpp",    "run_editor.cpp",    "editor_console.cpp",
    "line_entry.cpp",   "input_items.cpp",    "text_helpers.cpp",  "screen_rows.cpp",
    "start_menu.cpp",   "list_maker.cpp",     "editor_menu.cpp",   "question_viewer.cpp",
    "field_editor.cpp", "question_adder.cpp", "window_writer.cpp", "line_input.cpp",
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
  // Any other file (a header, a test) gets a 16-bit FNV-1a hash of its name with the top bit
  // set, so it can never be mistaken for one of the numbered files.
  std::uint32_t hash = 2166136261u;
  for (const char c : basename) {
    hash ^= static_cast<std::uint8_t>(c);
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

}  // namespace bankedit
