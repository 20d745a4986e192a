// What the setup program leaves behind: board.txt (the BBS type's keyword) and Trivia.cfg (the
// nine answers), CR LF after every line, written through a 128-byte buffer. Each file is written
// to a new file in the same directory and renamed over the old one only after a successful close
// (keeping the old file's permission bits), so a failure never leaves a half-written file.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "doorsetup/io_result.h"

namespace doorsetup {

inline constexpr const char* BoardFileName = "board.txt";
inline constexpr const char* ConfigFileName = "Trivia.cfg";

struct SetupAnswers {
  std::int16_t BbsType = 0;
  std::string BbsTypeKeyword;
  std::string BbsName;
  std::string SysopFirstName;
  std::string SysopLastName;
  std::string DropFilePath;
  std::string ColorBulletinPath;
  std::string MonoBulletinPath;
  std::string BaudLock;
  std::string PlayLimit;
  std::string TurnsPerPlay;
};

// The seam between the writer and the operating system; every call returns -errno on failure,
// so a test can put any failure in its place. The implementation defines the calls it needs.
class SetupFileSystem;
SetupFileSystem& PosixSetupFileSystem();

// The one output file object of the run, used for board.txt and then Trivia.cfg.
class SetupTextFile {
 public:
  explicit SetupTextFile(SetupFileSystem& fs);
  SetupTextFile(const SetupTextFile&) = delete;
  SetupTextFile& operator=(const SetupTextFile&) = delete;

  IoResult CreateTextFile(std::string_view name);
  IoResult WriteTextLine(std::string_view text);
  IoResult CloseTextFile();

  // Private members: the implementation's.
};

// Each step followed by CheckIoResult at the caller's location.
void WriteBoardFile(SetupTextFile& file, std::string_view keyword,
                    std::source_location where = std::source_location::current());
void WriteConfigFile(SetupTextFile& file, const SetupAnswers& answers,
                     std::source_location where = std::source_location::current());

}  // namespace doorsetup
