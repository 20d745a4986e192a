#include "bankedit/commands/bank_files.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "common/options.h"
#include "common/replace_file.h"

namespace bankedit {
namespace {

// Never wait on a FIFO or a device, never take a terminal as ours, never leak into a child.
constexpr int ReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// A stream is read in pieces of this size, on the stack: a few more reads of a large file cost
// less than the page faults of a larger piece.
constexpr std::size_t ChunkSize = std::size_t{16} * 1024;

FileFailure Failure(std::string_view file, int err) {
  return {std::string(file), std::strerror(err)};
}

FileFailure TooLarge(std::string_view file, std::size_t limit) {
  return {std::string(file), "larger than " + std::to_string(limit >> 20) +
                                 " MiB, far more than a bank of 500 questions; nothing done"};
}

// The `size` bytes a regular file holds by its fstat, in as few reads as it gives them: one,
// unless a read is cut short. A file that shrank meanwhile gives what it still holds; what it may
// have grown by is not looked for.
std::optional<FileFailure> ReadKnownSize(common::FileSystem& fs, int fd, std::string_view shown,
                                         std::size_t size, std::string& bytes) {
  bytes.resize(size);
  std::size_t total = 0;
  while (total < size) {
    const ssize_t got = fs.Pread(fd, bytes.data() + total, size - total, static_cast<off_t>(total));
    if (got < 0) {
      bytes.clear();
      return Failure(shown, static_cast<int>(-got));
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  bytes.resize(total);
  return std::nullopt;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FileFailure NotRegular(std::string_view file) {
  return {std::string(file), "Not a regular file"};
}

// Opens the regular file `path` names, waits for its lock and looks at it through the descriptor.
std::optional<FileFailure> OpenLocked(common::FileSystem& fs, const std::string& path,
                                      BankFile& bank) {
  bank.fd = fs.Open(path.c_str(), ReadFlags, 0);
  if (bank.fd < 0) return Failure(path, -bank.fd);
  bank.fs = &fs;
  if (const int locked = common::LockWithin(fs, bank.fd, LOCK_EX); locked < 0) {
    if (locked != -EWOULDBLOCK) return Failure(path, -locked);
    return FileFailure{path, "bank is busy: another program holds its lock; nothing done"};
  }
  if (const int described = fs.Fstat(bank.fd, &bank.info); described < 0) {
    return Failure(path, -described);
  }
  return std::nullopt;
}

}  // namespace

BankFile::~BankFile() {
  Close();
}

void BankFile::Close() {
  if (fd >= 0) fs->Close(fd);  // opened for reading only: its close has nothing to report
  fd = -1;
}

std::string ShownName(std::string_view name) {
  return common::ShownArgument(name);
}

std::string FormatFailure(const FileFailure& failure) {
  return "bankedit: " + ShownName(failure.file) + ": " + failure.what + "\n";
}

std::optional<FileFailure> ReadBank(common::FileSystem& fs, const std::string& path,
                                    BankFile& bank) {
  bank.Close();
  bank.exists = false;
  bank.bytes.clear();
  // The path is looked at before each open and once more after the lock is granted: the file it
  // names then is the one read. One that another program put in place meanwhile is opened in
  // turn.
  for (;;) {
    struct stat named {};
    const int found = fs.Stat(path.c_str(), &named);
    if (bank.fd >= 0 && found == 0 && SameFile(named, bank.info)) break;
    bank.Close();
    if (found == -ENOENT) return std::nullopt;
    if (found < 0) return Failure(path, -found);
    if (!S_ISREG(named.st_mode)) return NotRegular(path);
    if (auto failure = OpenLocked(fs, path, bank)) return failure;
  }
  // Looked at through the descriptor too: the path may have changed since the first look.
  if (!S_ISREG(bank.info.st_mode)) return NotRegular(path);
  if (static_cast<std::uintmax_t>(bank.info.st_size) > MaxBankBytes) {
    return TooLarge(path, MaxBankBytes);
  }
  const std::size_t held = std::min(static_cast<std::size_t>(bank.info.st_size), HeldBankBytes);
  auto failure = ReadKnownSize(fs, bank.fd, path, held, bank.bytes);
  bank.exists = !failure;
  return failure;
}

namespace {

std::optional<FileFailure> Reported(const common::ReplaceResult& failed, const std::string& path) {
  if (!failed) return std::nullopt;
  if (failed->not_regular()) return NotRegular(failed->file);
  // A directory that is not there says most under the name as given.
  const bool no_directory = failed->step == common::ReplaceStep::Create && failed->err == ENOENT;
  FileFailure failure = Failure(no_directory ? path : failed->file, failed->err);
  failure.replaced = failed->replaced;
  return failure;
}

FileFailure Changed(const std::string& path) {
  return {path, "changed by another program since it was read; nothing written"};
}

}  // namespace

std::optional<FileFailure> ReplaceBank(common::FileSystem& fs, const std::string& path,
                                       const BankFile& bank, std::string_view bytes) {
  struct stat named {};
  const int found = fs.Stat(path.c_str(), &named);
  if (found < 0 && found != -ENOENT) return Failure(path, -found);
  bool unchanged = bank.exists ? found == 0 && SameFile(named, bank.info) : found == -ENOENT;
  const std::size_t size = bank.exists ? static_cast<std::size_t>(bank.info.st_size) : 0;
  if (unchanged && bank.exists) {
    struct stat now_info {};
    if (const int described = fs.Fstat(bank.fd, &now_info); described < 0) {
      return Failure(path, -described);
    }
    std::string now;
    if (auto failure = ReadKnownSize(fs, bank.fd, path, bank.bytes.size(), now)) return failure;
    unchanged = now_info.st_size == bank.info.st_size && now == bank.bytes;
  }
  if (!unchanged) return Changed(path);
  common::FileReplacement replacement(fs);
  common::ReplaceResult failed = replacement.Begin(path);
  if (!failed) failed = replacement.Write(bytes);
  // The records past those held, copied from the old bank as they are now, under the lock; from
  // the old contents the replacement holds when it rewrites the bank in place.
  const std::optional<std::string_view> emptied = replacement.old_contents();
  std::array<char, ChunkSize> chunk;
  for (std::size_t at = bank.bytes.size(); !failed && at < size;) {
    std::string_view piece;
    if (emptied) {
      piece = emptied->substr(std::min(at, emptied->size()), size - at);
    } else {
      const ssize_t got = fs.Pread(bank.fd, chunk.data(), std::min(chunk.size(), size - at),
                                   static_cast<off_t>(at));
      if (got < 0) return Failure(path, static_cast<int>(-got));
      piece = {chunk.data(), static_cast<std::size_t>(got)};
    }
    if (piece.empty()) return Changed(path);
    failed = replacement.Write(piece);
    at += piece.size();
  }
  if (!failed) failed = replacement.Commit();
  return Reported(failed, path);
}

std::optional<FileFailure> ReadStream(common::FileSystem& fs, int fd, std::string_view shown,
                                      std::string& bytes, std::size_t limit) {
  bytes.clear();
  std::optional<FileFailure> failure = ReadStreamPieces(
      fs, fd, shown, limit, [&bytes](std::string_view piece) { bytes.append(piece); });
  if (failure) bytes.clear();
  return failure;
}

std::optional<FileFailure> ReadStreamPieces(common::FileSystem& fs, int fd, std::string_view shown,
                                            std::size_t limit,
                                            const std::function<void(std::string_view)>& take) {
  std::array<char, ChunkSize> chunk;
  std::size_t total = 0;
  for (;;) {
    const ssize_t got = fs.Read(fd, chunk.data(), chunk.size());
    if (got < 0) return Failure(shown, static_cast<int>(-got));
    if (got == 0) return std::nullopt;
    total += static_cast<std::size_t>(got);
    if (total > limit) return TooLarge(shown, limit);
    take({chunk.data(), static_cast<std::size_t>(got)});
  }
}

std::optional<FileFailure> WriteStream(common::FileSystem& fs, int fd, std::string_view shown,
                                       std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = fs.Write(fd, bytes.data(), bytes.size());
    if (put < 0) return Failure(shown, static_cast<int>(-put));
    if (put == 0) return Failure(shown, ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return std::nullopt;
}

std::optional<FileFailure> ReplaceNamedFile(common::FileSystem& fs, const std::string& path,
                                            std::string_view bytes) {
  return Reported(common::ReplaceFile(fs, path, bytes), path);
}

}  // namespace bankedit
