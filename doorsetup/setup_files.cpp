#include "doorsetup/setup_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "doorsetup/setup_file_system.h"

namespace doorsetup {
namespace {

// Names taken by other files are passed over; this many in a row means something else is wrong.
constexpr int NameAttempts = 100;
constexpr std::string_view NameLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view LineEnd = "\r\n";

// No write permission bit for anyone is the file's read-only mark; checked by itself because a
// process running as root may open such a file for writing all the same.
bool MarkedReadOnly(mode_t mode) {
  return (mode & 0222) == 0;
}

}  // namespace

SetupTextFile::SetupTextFile(SetupFileSystem& fs) : fs_(fs), names_(std::random_device{}()) {}

SetupTextFile::~SetupTextFile() {
  Discard();
}

IoResult SetupTextFile::CreateTextFile(std::string_view name) {
  Discard();
  name_ = name;
  fill_ = 0;
  ending_waits_.emplace();
  OldFile old;
  IoResult result = Examine(old);
  if (result == 0) result = CreateBeside(old);
  if (result != 0) Discard();
  return result;
}

// The existing file of that name is looked at, never truncated: a directory, FIFO, device or
// socket is refused without opening it, a regular file is opened for writing (non-blocking, in
// case it was swapped for a FIFO meanwhile) only to learn whether writing it would be refused.
IoResult SetupTextFile::Examine(OldFile& old) {
  struct stat info {};
  const int found = fs_.Stat(name_.c_str(), &info);
  if (found == -ENOENT) return 0;
  if (found < 0) return IoResultForErrno(SetupStep::Examine, -found);
  if (!S_ISREG(info.st_mode) || MarkedReadOnly(info.st_mode)) return AccessDenied;
  const int fd = fs_.Open(name_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return IoResultForErrno(SetupStep::Examine, -fd);
  const int described = fs_.Fstat(fd, &info);
  fs_.Close(fd);  // nothing was written through it, so its close has nothing to report
  if (described < 0) return IoResultForErrno(SetupStep::Examine, -described);
  if (!S_ISREG(info.st_mode)) return AccessDenied;
  old.exists = true;
  old.permissions = info.st_mode & 07777;
  old.owner = info.st_uid;
  old.group = info.st_gid;
  return 0;
}

// The new file gets ordinary attributes from the mode given to open (0666 less the umask), or the
// old file's permission bits. It also takes the old file's owner and group where this process
// may give them (root may; another user keeps the file as its own, as a refusal there would stop
// a run that the old program, writing in place, finished); the owner goes first because changing
// it clears the set-id bits.
IoResult SetupTextFile::CreateBeside(const OldFile& old) {
  for (int attempt = 0; attempt < NameAttempts; ++attempt) {
    std::string candidate = "." + name_ + ".";
    for (int i = 0; i < 6; ++i) candidate += NameLetters[names_() % NameLetters.size()];
    const int fd = fs_.Open(candidate.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd == -EEXIST) continue;
    if (fd < 0) return IoResultForErrno(SetupStep::Create, -fd);
    fd_ = fd;
    temporary_name_ = std::move(candidate);
    if (old.exists) {
      fs_.Fchown(fd_, old.owner, old.group);
      const int changed = fs_.Fchmod(fd_, old.permissions);
      if (changed < 0) return IoResultForErrno(SetupStep::Create, -changed);
    }
    return 0;
  }
  return AccessDenied;
}

IoResult SetupTextFile::WriteTextLine(std::string_view text) {
  if (fd_ < 0) return FileNotOpen;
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
  if (fd_ < 0) return FileNotOpen;
  if (fill_ > 0) {
    if (const IoResult result = Flush(); result != 0) return result;
  }
  if (const int synced = fs_.Fsync(fd_); synced < 0) {
    Discard();
    return IoResultForErrno(SetupStep::Sync, -synced);
  }
  const int closed = fs_.Close(fd_);
  fd_ = -1;
  if (closed < 0) {
    Discard();
    return IoResultForErrno(SetupStep::Close, -closed);
  }
  if (const int renamed = fs_.Rename(temporary_name_.c_str(), name_.c_str()); renamed < 0) {
    Discard();
    return IoResultForErrno(SetupStep::Rename, -renamed);
  }
  temporary_name_.clear();
  ending_waits_.reset();
  return 0;
}

// One write request for what the buffer holds; a request that stores fewer bytes is a full disk.
IoResult SetupTextFile::Flush() {
  const std::size_t count = fill_;
  fill_ = 0;
  const ssize_t stored = fs_.Write(fd_, buffer_.data(), count);
  if (stored >= 0 && static_cast<std::size_t>(stored) == count) return 0;
  Discard();
  return stored < 0 ? IoResultForErrno(SetupStep::Write, static_cast<int>(-stored))
                    : DiskWriteError;
}

void SetupTextFile::Discard() {
  if (fd_ >= 0) fs_.Close(fd_);
  fd_ = -1;
  if (!temporary_name_.empty()) fs_.Unlink(temporary_name_.c_str());
  temporary_name_.clear();
  fill_ = 0;
  ending_waits_.reset();
}

void WriteBoardFile(SetupTextFile& file, std::string_view keyword, std::source_location where) {
  CheckIoResult(file.CreateTextFile(BoardFileName), where);
  CheckIoResult(file.WriteTextLine(keyword), where);
  CheckIoResult(file.CloseTextFile(), where);
}

void WriteConfigFile(SetupTextFile& file, const SetupAnswers& answers, std::source_location where) {
  CheckIoResult(file.CreateTextFile(ConfigFileName), where);
  for (const std::string* line :
       {&answers.BbsName, &answers.SysopFirstName, &answers.SysopLastName, &answers.DropFilePath,
        &answers.ColorBulletinPath, &answers.MonoBulletinPath, &answers.BaudLock,
        &answers.PlayLimit, &answers.TurnsPerPlay}) {
    CheckIoResult(file.WriteTextLine(*line), where);
  }
  CheckIoResult(file.CloseTextFile(), where);
}

}  // namespace doorsetup
