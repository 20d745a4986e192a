// The file work of the whole-bank commands (export, import, check): the bank's first records read,
// a stream read or written whole, and the new bank put in place of the old one without ever leaving
// a half-written QUESTION.DAT. Nothing here ends the program: a failure is returned, to be reported
// in one line naming the file.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bankedit/questions/question_record.h"
#include "common/file_system.h"

namespace bankedit {

// What went wrong with which file: `what` is strerror's text, or a sentence of our own.
struct FileFailure {
  std::string file;
  std::string what;
  // The new file is in place all the same: only its directory could not be synced after.
  bool replaced = false;
};

// The "bankedit: FILE: what" line, control bytes of the name shown as \xNN.
std::string FormatFailure(const FileFailure& failure);

// A file name as it may be shown on a terminal: control bytes (0-31, 127) as \xNN, as every
// word of the command line is shown.
std::string ShownName(std::string_view name);

// The most the whole-bank commands take in: a bank of 501 records is 151,803 bytes and its CSV
// well under a megabyte, so anything far larger (a sparse file reaching the last record, an
// endless device) is refused.
inline constexpr std::size_t MaxBankBytes = std::size_t{64} << 20;
// What of the bank is held in memory: records 1 to 501, all a command reads or changes. Whatever
// lies after them is only copied, in pieces, into a replacement.
inline constexpr std::size_t HeldBankBytes = BlankListSize * RecordSize;
inline constexpr std::size_t MaxCsvBytes = std::size_t{16} << 20;

// The bank as a whole-bank command read it. The file read stays open, under an exclusive lock
// (flock), until the command is done with it: another command's ReadBank waits for it, and so do
// the editor's record reads and writes (QuestionFile), a few seconds at most.
struct BankFile {
  BankFile() = default;
  ~BankFile();
  BankFile(const BankFile&) = delete;
  BankFile& operator=(const BankFile&) = delete;
  // Closes the file read, which gives its lock back.
  void Close();

  bool exists = false;
  std::string bytes;    // the first HeldBankBytes of the file at most
  struct stat info {};  // of the file read, when it exists: st_size is the whole file's
  common::FileSystem* fs = nullptr;
  int fd = -1;  // the file read, open and locked
};

// The bank at `path`, its first HeldBankBytes read under its lock. A missing file is no failure
// (exists stays false); anything but a regular file is refused without being opened, and so is a
// file over MaxBankBytes. A lock another program holds is waited for a few seconds
// (common::LockWithin), then "bank is busy" is the failure. When the file was replaced while
// the lock was waited for, the new one is opened, locked and read instead.
std::optional<FileFailure> ReadBank(common::FileSystem& fs, const std::string& path,
                                    BankFile& bank);

// Everything `fd` holds from where it stands to its end, refused when it passes `limit` bytes;
// `shown` names it in a failure.
std::optional<FileFailure> ReadStream(common::FileSystem& fs, int fd, std::string_view shown,
                                      std::string& bytes, std::size_t limit);
// The same, each piece handed to `take` as it comes, none of it kept.
std::optional<FileFailure> ReadStreamPieces(common::FileSystem& fs, int fd, std::string_view shown,
                                            std::size_t limit,
                                            const std::function<void(std::string_view)>& take);
// All of `bytes` to `fd`; a write that stores nothing is a full device.
std::optional<FileFailure> WriteStream(common::FileSystem& fs, int fd, std::string_view shown,
                                       std::string_view bytes);

// `bytes` in place of the file at `path` (the bank, an exported CSV), through the one way a file
// is replaced (common/replace_file.h): on any failure the old file stays exactly as it was. A
// failure names the file, or its directory when that refused the new file (a missing directory
// is named as the file was given).
std::optional<FileFailure> ReplaceNamedFile(common::FileSystem& fs, const std::string& path,
                                            std::string_view bytes);

// `bytes`, then what the old bank holds past the bytes read, in place of the bank `bank` read
// from `path`, as ReplaceNamedFile puts it, still under the lock ReadBank took: provided the
// path still names the file read, with the bytes read and the size it had (or, for a bank that
// was missing, still names nothing). When another program has changed it meanwhile, nothing is
// written and the failure says so.
std::optional<FileFailure> ReplaceBank(common::FileSystem& fs, const std::string& path,
                                       const BankFile& bank, std::string_view bytes);

}  // namespace bankedit
