#include "doorsetup/setup_files.h"

#include "doorsetup/setup_errors.h"

namespace doorsetup {
namespace {

constexpr std::string_view LineEnd = "\r\n";

// A directory, FIFO, device or socket of that name is refused without being opened (so never
// waited on); so is an existing file that is read-only: no write permission bit at all (the mark
// holds for root too) or opening it for writing is refused. A file the user may write in a
// directory the user may not is written in place.
constexpr common::ReplaceRules Rules{.refuse_marked_read_only = true,
                                     .in_place_when_directory_refuses = true};

IoResult Result(const common::ReplaceResult& failure) {
  return failure ? IoResultFor(*failure) : 0;
}

}  // namespace

SetupTextFile::SetupTextFile(common::FileSystem& fs) : replacement_(fs) {}

IoResult SetupTextFile::CreateTextFile(std::string_view name) {
  fill_ = 0;
  const IoResult result = Result(replacement_.Begin(name, Rules));
  open_ = result == 0;
  return result;
}

IoResult SetupTextFile::WriteTextLine(std::string_view text) {
  if (!open_) return FileNotOpen;
  for (const std::string_view part : {text, LineEnd}) {
    for (const char byte : part) {
      if (fill_ == buffer_.size()) {
        if (const IoResult result = Flush(); result != 0) return result;
      }
      buffer_[fill_++] = byte;
    }
  }
  return 0;
}

IoResult SetupTextFile::CloseTextFile() {
  if (!open_) return FileNotOpen;
  if (fill_ > 0) {
    if (const IoResult result = Flush(); result != 0) return result;
  }
  open_ = false;
  return Result(replacement_.Commit());
}

// One write request for what the buffer holds; a request that stores fewer bytes is a full disk.
IoResult SetupTextFile::Flush() {
  const std::size_t count = fill_;
  fill_ = 0;
  const IoResult result = Result(replacement_.WriteOnce({buffer_.data(), count}));
  if (result != 0) open_ = false;
  return result;
}

void WriteBoardFile(SetupTextFile& file, std::string_view keyword, std::source_location where) {
  CheckIoResult(file.CreateTextFile(BoardFileName), where);
  CheckIoResult(file.WriteTextLine(keyword), where);
  CheckIoResult(file.CloseTextFile(), where);
}

void WriteConfigFile(SetupTextFile& file, const SetupAnswers& answers, std::source_location where) {
  CheckIoResult(file.CreateTextFile(ConfigFileName), where);
  // One line per question, in the order they are asked.
  for (const std::string& line : answers.config) CheckIoResult(file.WriteTextLine(line), where);
  CheckIoResult(file.CloseTextFile(), where);
}

}  // namespace doorsetup
