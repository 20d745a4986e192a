// What the setup program leaves behind: board.txt (the BBS type's keyword) and Trivia.cfg (the
// nine answers), CR LF after every line, written through a 128-byte buffer. Each file is written
// to a new file in the same directory and renamed over the old one only after a successful write,
// fsync and close (keeping the old file's permission bits; a new file gets 0666 less the umask),
// so a failure never leaves a half-written file: the old one stays as it was, the new one goes.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <source_location>
#include <string>
#include <string_view>

#include "doorsetup/io_result.h"
#include "terminal/signals.h"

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

// The seam between the writer and the operating system (doorsetup/setup_file_system.h); every
// call returns -errno on failure, so a test can put any failure in its place.
class SetupFileSystem;
SetupFileSystem& PosixSetupFileSystem();

inline constexpr std::size_t TextBufferSize = 128;

// The one output file object of the run, used for board.txt and then Trivia.cfg.
class SetupTextFile {
 public:
  explicit SetupTextFile(SetupFileSystem& fs);
  // A file still open (the run ended between its creation and its close) is given up: the new
  // file is removed, the old one stays.
  ~SetupTextFile();
  SetupTextFile(const SetupTextFile&) = delete;
  SetupTextFile& operator=(const SetupTextFile&) = delete;

  // Refused with 5 when the name is a directory, FIFO, device or socket (never opened, so never
  // waited on), or an existing file that is read-only: no write permission bit at all (the mark
  // holds for root too) or opening it for writing is refused. The new file is created at once.
  IoResult CreateTextFile(std::string_view name);
  IoResult WriteTextLine(std::string_view text);
  // The last block, fsync, close, then the new file renamed over the old name.
  IoResult CloseTextFile();

  // The new file's name while one is open ("." name "." six letters or digits), else empty.
  const std::string& temporary_name() const { return temporary_name_; }

 private:
  struct OldFile {
    bool exists = false;
    mode_t permissions = 0;
    uid_t owner = 0;
    gid_t group = 0;
  };

  IoResult Examine(OldFile& old);
  IoResult CreateBeside(const OldFile& old);
  IoResult Flush();
  // After a failure, or a file given up: closes and removes the new file, keeps the old one.
  void Discard();

  SetupFileSystem& fs_;
  std::string name_;
  std::string temporary_name_;
  int fd_ = -1;  // the open flag: a file is open while this holds a descriptor
  std::array<char, TextBufferSize> buffer_{};
  std::size_t fill_ = 0;
  std::minstd_rand names_;
  // While a new file exists, SIGTERM and the other ending signals wait for its close or removal.
  std::optional<terminal::EndingDeferred> ending_waits_;
};

// Each step followed by CheckIoResult at the caller's location.
void WriteBoardFile(SetupTextFile& file, std::string_view keyword,
                    std::source_location where = std::source_location::current());
void WriteConfigFile(SetupTextFile& file, const SetupAnswers& answers,
                     std::source_location where = std::source_location::current());

}  // namespace doorsetup
