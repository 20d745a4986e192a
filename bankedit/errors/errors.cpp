#include "bankedit/errors/errors.h"

#include <array>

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
// line_entry.cpp, keeps its number. A test fails when a file that can make the report is missing.
constexpr std::array<std::string_view, 21> SourceFiles = {
    "main.cpp",         "errors.cpp",         "question_file.cpp", "question_record.cpp",
    "file_system.cpp",  "file_errors.cpp",    "run_editor.cpp",    "editor_console.cpp",
    "line_entry.cpp",   "input_items.cpp",    "text_helpers.cpp",  "screen_rows.cpp",
    "start_menu.cpp",   "list_maker.cpp",     "editor_menu.cpp",   "question_viewer.cpp",
    "field_editor.cpp", "question_adder.cpp", "window_writer.cpp", "line_input.cpp",
    "command_line.cpp",
};

}  // namespace

constinit const std::span<const std::string_view> NumberedSourceFiles = SourceFiles;

}  // namespace bankedit
