#include "bankedit/errors/errors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

namespace bankedit {
namespace {

TEST(ErrorsTest, EveryErrorHasItsExactMessage) {
  struct Case {
    ErrorCode code;
    int number;
    const char* message;
  };
  const Case cases[] = {
      {ErrorCode::IllegalFunctionCall, 5, "Illegal function call"},
      {ErrorCode::OutOfMemory, 7, "Out of memory"},
      {ErrorCode::DeviceFault, 25, "Device fault"},
      {ErrorCode::BadFileNameOrNumber, 52, "Bad file name or number"},
      {ErrorCode::FileAlreadyOpen, 55, "File already open"},
      {ErrorCode::DeviceIoError, 57, "Device I/O error"},
      {ErrorCode::DiskFull, 61, "Disk full"},
      {ErrorCode::InputPastEndOfFile, 62, "Input past end of file"},
      {ErrorCode::BadRecordNumber, 63, "Bad record number"},
      {ErrorCode::TooManyFiles, 67, "Too many files"},
      {ErrorCode::DeviceUnavailable, 68, "Device unavailable"},
      {ErrorCode::PermissionDenied, 70, "Permission denied"},
      {ErrorCode::DiskNotReady, 71, "Disk not ready"},
      {ErrorCode::DiskMediaError, 72, "Disk-media error"},
      {ErrorCode::PathFileAccessError, 75, "Path/File access error"},
      {ErrorCode::PathNotFound, 76, "Path not found"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(c.code), c.number);
    EXPECT_EQ(ErrorMessage(c.code), c.message);
  }
}

TEST(ErrorsTest, FatalErrorRaisesTheCodeWithTheCallersLocation) {
  const std::source_location here = std::source_location::current();
  try {
    FatalError(ErrorCode::DiskFull);  // the line after `here`
    FAIL() << "FatalError returned";
  } catch (const FatalErrorRaised& raised) {
    EXPECT_EQ(raised.code, ErrorCode::DiskFull);
    EXPECT_STREQ(raised.where.file_name(), here.file_name());
    EXPECT_EQ(raised.where.line(), here.line() + 2);
  }
}

TEST(ErrorsTest, LocationIsFileNumberAndLineInUpperCaseHex) {
  const std::source_location where = std::source_location::current();
  const std::string text = FormatLocation(where);
  ASSERT_TRUE(std::regex_match(text, std::regex("[0-9A-F]{4}:[0-9A-F]{4}"))) << text;
  char line[8];
  std::snprintf(line, sizeof line, "%04X", where.line());
  EXPECT_EQ(text.substr(5), line);
  // A file outside the editor's numbered sources is marked by the top bit, so it cannot be
  // taken for one of them.
  EXPECT_GE(std::stoi(text.substr(0, 4), nullptr, 16), 0x8000) << text;
}

TEST(ErrorsTest, TheEditorsSourceFilesKeepTheirNumbers) {
  // A report names its file by these numbers, so they never change; new files come at the end.
  struct Case {
    const char* file;
    const char* prefix;  // of the location, "FFFF:"
  };
  const Case cases[] = {
      {"main.cpp", "0001:"},          {"errors.cpp", "0002:"},
      {"question_file.cpp", "0003:"}, {"question_record.cpp", "0004:"},
      {"file_system.cpp", "0005:"},   {"file_errors.cpp", "0006:"},
      {"run_editor.cpp", "0007:"},    {"editor_console.cpp", "0008:"},
      {"line_entry.cpp", "0009:"},    {"input_items.cpp", "000A:"},
      {"text_helpers.cpp", "000B:"},  {"screen_rows.cpp", "000C:"},
      {"start_menu.cpp", "000D:"},    {"list_maker.cpp", "000E:"},
      {"editor_menu.cpp", "000F:"},   {"question_viewer.cpp", "0010:"},
      {"field_editor.cpp", "0011:"},  {"question_adder.cpp", "0012:"},
      {"window_writer.cpp", "0013:"}, {"line_input.cpp", "0014:"},
      {"command_line.cpp", "0015:"},
  };
  for (const Case& c : cases) {
    for (const std::string& path :
         {std::string(c.file), "/src/zandoro/bankedit/" + std::string(c.file)}) {
      char number[8];
      std::snprintf(number, sizeof number, "%04X:", SourceFileNumber(path));
      EXPECT_STREQ(number, c.prefix) << path;
    }
  }
  // Only the last component of the path counts, and only an exact name.
  EXPECT_GE(SourceFileNumber("list_maker.h"), 0x8000);
  EXPECT_GE(SourceFileNumber("bankedit/list_maker.cpp.o"), 0x8000);
  EXPECT_GE(SourceFileNumber("list_maker.cpp/"), 0x8000);
}

TEST(ErrorsTest, TheLocationStartsWithItsFilesNumber) {
  const std::source_location where = std::source_location::current();
  char prefix[8];
  std::snprintf(prefix, sizeof prefix, "%04X:", SourceFileNumber(where.file_name()));
  EXPECT_EQ(FormatLocation(where).substr(0, 5), prefix);
}

}  // namespace
}  // namespace bankedit
