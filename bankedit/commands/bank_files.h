// The file work of the whole-bank commands (export, import, check): the bank read whole, a
// stream read or written whole, and the new bank put in place of the old one without ever
// leaving a half-written QUESTION.DAT. Nothing here ends the program: a failure is returned, to
// be reported in one line naming the file.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/file_system.h"

namespace bankedit {

// What went wrong with which file: `what` is strerror's text, or a sentence of our own.
struct FileFailure {
  std::string file;
  std::string what;
};

// The "bankedit: FILE: what" line, control bytes of the name shown as \xNN.
std::string FormatFailure(const FileFailure& failure);

// A file name as it may be shown on a terminal: control bytes (0-31, 127) as \xNN.
std::string ShownName(std::string_view name);

// The most the whole-bank commands take in: a bank of 501 records is 151,803 bytes and its CSV
// well under a megabyte, so anything far larger (a sparse file reaching the last record, an
// endless device) is refused instead of read into memory.
inline constexpr std::size_t MaxBankBytes = std::size_t{64} << 20;
inline constexpr std::size_t MaxCsvBytes = std::size_t{16} << 20;

struct BankFile {
  bool exists = false;
  std::string bytes;
  struct stat info {};  // of the file read, when it exists
};

// The whole of the bank at `path`. A missing file is no failure (exists stays false); anything
// but a regular file is refused without being opened, and so is a file over MaxBankBytes.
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
// failure names the file, or its directory when the new file could not be made there.
std::optional<FileFailure> ReplaceNamedFile(common::FileSystem& fs, const std::string& path,
                                            std::string_view bytes);

}  // namespace bankedit
