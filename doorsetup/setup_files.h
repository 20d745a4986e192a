// What the setup program leaves behind: board.txt (the BBS type's keyword) and Trivia.cfg (the
// answers to the configuration questions), CR LF after every line, written through a 128-byte
// buffer. Each file is replaced whole (common/replace_file.h): a failure never leaves a
// half-written file, the old one stays as it was and the new one goes. A file the user may write in
// a directory the user may not is written in place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "common/file_system.h"
#include "common/replace_file.h"
#include "doorsetup/config_questions.h"
#include "doorsetup/io_result.h"

namespace doorsetup {

inline constexpr const char* BoardFileName = "board.txt";
inline constexpr const char* ConfigFileName = "Trivia.cfg";

struct SetupAnswers {
  std::int16_t bbs_type = 0;     // the menu number, 1 to 5
  std::string bbs_type_keyword;  // board.txt's line; empty for type 1, which writes none
  // The answer to each row of ConfigQuestions, by row: the lines of Trivia.cfg.
  std::array<std::string, ConfigQuestionCount> config;
};

inline constexpr std::size_t TextBufferSize = 128;

// The one output file object of the run, used for board.txt and then Trivia.cfg.
class SetupTextFile {
 public:
  explicit SetupTextFile(common::FileSystem& fs);
  // A file still open (the run ended between its creation and its close) is given up by its
  // replacement: the new file is removed, the old one stays.
  SetupTextFile(const SetupTextFile&) = delete;
  SetupTextFile& operator=(const SetupTextFile&) = delete;

  // Refused with 5 when the name is a directory, FIFO, device or socket (never opened, so never
  // waited on), or an existing file that is read-only: no write permission bit at all (the mark
  // holds for root too) or opening it for writing is refused. The new file is created at once.
  IoResult CreateTextFile(std::string_view name);
  IoResult WriteTextLine(std::string_view text);
  // The last block, fsync, close, then the new file renamed over the old name.
  IoResult CloseTextFile();

  // The new file's name while it has one ("." name "." six letters or digits), else empty: a new
  // file is made without a name where the file system allows it, and named only at the close.
  const std::string& temporary_name() const { return replacement_.temporary_name(); }

 private:
  IoResult Flush();

  common::FileReplacement replacement_;
  bool open_ = false;
  std::array<char, TextBufferSize> buffer_{};
  std::size_t fill_ = 0;
};

// Each step followed by CheckIoResult at the caller's location.
void WriteBoardFile(SetupTextFile& file, std::string_view keyword,
                    std::source_location where = std::source_location::current());
void WriteConfigFile(SetupTextFile& file, const SetupAnswers& answers,
                     std::source_location where = std::source_location::current());

}  // namespace doorsetup
