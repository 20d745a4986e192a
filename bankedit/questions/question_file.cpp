#include "bankedit/questions/question_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <initializer_list>
#include <utility>
#include <vector>

#include "bankedit/errors/errors.h"
#include "bankedit/errors/file_errors.h"
#include "common/replace_file.h"
#include "common/signal_hold.h"

namespace bankedit {
namespace {

// Never wait on a FIFO or a device, never make a terminal our controlling one, never leak the
// descriptor into a child.
constexpr int OpenFlags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
// A new file gets ordinary attributes: the umask decides.
constexpr mode_t NewFileMode = 0666;

// The file's lock for one call, given back when the call ends, by a failure too.
class CallLock {
 public:
  CallLock(common::FileSystem& fs, const int& fd, int operation, FileOp op,
           const std::source_location& where)
      : fs_(fs), fd_(fd) {
    if (const int status = common::LockWithin(fs, fd, operation); status < 0) {
      FatalError(ErrorForErrno(op, -status), where);
    }
  }
  // Unlocking an open descriptor cannot fail; a full disk's failure has closed it already.
  ~CallLock() {
    if (fd_ >= 0) fs_.Flock(fd_, LOCK_UN);
  }
  CallLock(const CallLock&) = delete;
  CallLock& operator=(const CallLock&) = delete;

 private:
  common::FileSystem& fs_;
  const int& fd_;
};

}  // namespace

QuestionFile::QuestionFile(common::FileSystem& fs, std::string path)
    : fs_(fs), path_(std::move(path)) {}

QuestionFile::~QuestionFile() {
  if (IsOpen()) fs_.Close(fd_);
}

void QuestionFile::RefuseAnythingButARegularFile(const std::source_location& where) {
  // A look at the path before any open: opening a socket, a FIFO with no reader or a missing
  // device fails with errors that would name something else. Only a path that exists is judged
  // here; a missing one goes on to be created, and any other failure to look is met again, and
  // reported, by the open.
  struct stat info {};
  if (fs_.Stat(path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    FatalError(ErrorCode::PathFileAccessError, where);
  }
}

int QuestionFile::OpenWithFallback(const std::source_location& where) {
  int fd = fs_.Open(path_.c_str(), O_RDWR | OpenFlags, 0);
  if (fd == -ENOENT) {
    const int created = fs_.Open(path_.c_str(), O_WRONLY | O_CREAT | OpenFlags, NewFileMode);
    if (created < 0) FatalError(ErrorForErrno(FileOp::Create, -created), where);
    const int closed = fs_.Close(created);
    if (closed < 0) FatalError(ErrorForErrno(FileOp::Close, -closed), where);
    fd = fs_.Open(path_.c_str(), O_RDWR | OpenFlags, 0);
  }
  // A lock or sharing refusal met on any of the attempts is what the report names; otherwise
  // the last refusal does.
  int refusal = -fd;
  bool read_only_medium = fd == -EROFS;
  for (const int access : {O_WRONLY, O_RDONLY}) {
    if (fd >= 0 || !IsAccessRefusal(-fd)) break;
    fd = fs_.Open(path_.c_str(), access | OpenFlags, 0);
    if (fd == -EROFS) read_only_medium = true;
    if (fd < 0 && ErrorForErrno(FileOp::Open, refusal) != ErrorCode::PermissionDenied) {
      refusal = -fd;
    }
    if (fd >= 0) {
      write_protected_ = read_only_medium && access == O_RDONLY;
      write_only_ = access == O_WRONLY;
    }
  }
  if (fd < 0) FatalError(ErrorForErrno(FileOp::Open, refusal), where);
  return fd;
}

void QuestionFile::Open(std::source_location where) {
  if (IsOpen()) FatalError(ErrorCode::FileAlreadyOpen, where);
  RefuseAnythingButARegularFile(where);
  write_protected_ = false;
  write_only_ = false;
  const int fd = OpenWithFallback(where);
  // Looked at again through the descriptor: the path may have changed since the first look.
  struct stat info {};
  const int status = fs_.Fstat(fd, &info);
  if (status < 0 || !S_ISREG(info.st_mode)) {
    fs_.Close(fd);
    FatalError(status < 0 ? ErrorForErrno(FileOp::Open, -status) : ErrorCode::PathFileAccessError,
               where);
  }
  fd_ = fd;
  length_ = info.st_size;
  device_ = info.st_dev;
  inode_ = info.st_ino;
  known_.reset();
}

void QuestionFile::CheckRecordAccess(std::int32_t n, const std::source_location& where) const {
  if (!IsOpen()) FatalError(ErrorCode::BadFileNameOrNumber, where);
  if (n < 1 || n > MaxRecordNumber) FatalError(ErrorCode::BadRecordNumber, where);
}

void QuestionFile::CheckRecordsAccess(std::int32_t first, std::size_t count,
                                      const std::source_location& where) const {
  CheckRecordAccess(first, where);
  if (count > static_cast<std::size_t>(MaxRecordNumber - first) + 1) {
    FatalError(ErrorCode::BadRecordNumber, where);
  }
}

void QuestionFile::Read(std::int32_t n, QuestionRecord& record, std::source_location where) {
  ReadRecords(n, std::span(&record, 1), where);
  Remember(n, record);
}

void QuestionFile::ReadRecords(std::int32_t first, std::span<QuestionRecord> records,
                               std::source_location where) {
  CheckRecordsAccess(first, records.size(), where);
  // Read aside, so that a failed read leaves the records as they were. A QuestionRecord is its
  // 303 bytes, so the records of one read lie in memory one after another, as in the file.
  std::vector<QuestionRecord> read(records.size());
  const CallLock lock(fs_, fd_, LOCK_SH, FileOp::Read, where);
  ReadRange(RecordStart(first), reinterpret_cast<unsigned char*>(read.data()),
            read.size() * RecordSize, where);
  std::copy(read.begin(), read.end(), records.begin());
}

std::optional<std::int32_t> QuestionFile::Find(
    std::int32_t first, std::int32_t last, QuestionRecord& record,
    const std::function<bool(const QuestionRecord&)>& wanted, std::source_location where) {
  CheckRecordAccess(first, where);
  CheckRecordAccess(last, where);
  std::array<QuestionRecord, PieceRecords> piece;  // read aside, as ReadRecords does
  const CallLock lock(fs_, fd_, LOCK_SH, FileOp::Read, where);
  for (std::int32_t n = first; n <= last; n += PieceRecords) {
    const auto count = static_cast<std::size_t>(std::min(PieceRecords, last - n + 1));
    ReadRange(RecordStart(n), reinterpret_cast<unsigned char*>(piece.data()), count * RecordSize,
              where);
    const auto read = std::span(piece).first(count);
    const auto found = std::find_if(read.begin(), read.end(), wanted);
    if (found != read.end()) {
      record = *found;
      const std::int32_t number = n + static_cast<std::int32_t>(found - read.begin());
      Remember(number, record);
      return number;
    }
    if (n + static_cast<std::int32_t>(count) > last) record = read.back();
  }
  return std::nullopt;
}

std::size_t QuestionFile::ReadRange(off_t start, unsigned char* bytes, std::size_t count,
                                    const std::source_location& where) {
  std::size_t received = 0;
  while (received < count) {
    const ssize_t got =
        fs_.Pread(fd_, bytes + received, count - received, start + static_cast<off_t>(received));
    if (got < 0) FatalError(ErrorForErrno(FileOp::Read, static_cast<int>(-got)), where);
    if (got == 0) break;
    received += static_cast<std::size_t>(got);
  }
  if (received > 0) length_ = std::max(length_, start + static_cast<off_t>(received));
  std::fill(bytes + received, bytes + count, std::uint8_t{0});
  return received;
}

void QuestionFile::Write(std::int32_t n, const QuestionRecord& record, std::source_location where) {
  WriteRecords(n, std::span(&record, 1), where);
}

bool QuestionFile::WriteUnchanged(std::int32_t n, const QuestionRecord& record,
                                  std::source_location where) {
  const bool known = known_ && known_->n == n;
  if (!WriteRecordsIf(n, std::span(&record, 1), known ? &known_->record : nullptr, where)) {
    return false;
  }
  Remember(n, record);
  return true;
}

void QuestionFile::WriteRecords(std::int32_t first, std::span<const QuestionRecord> records,
                                std::source_location where) {
  WriteRecordsIf(first, records, nullptr, where);
}

void QuestionFile::CheckStillNamed(const std::source_location& where) {
  struct stat named {};
  const int status = fs_.Stat(path_.c_str(), &named);
  if (status == -ENOENT || (status == 0 && (named.st_dev != device_ || named.st_ino != inode_))) {
    FatalError(ErrorCode::PermissionDenied, where);
  }
  if (status < 0) FatalError(ErrorForErrno(FileOp::Write, -status), where);
}

bool QuestionFile::WriteRecordsIf(std::int32_t first, std::span<const QuestionRecord> records,
                                  const QuestionRecord* expected,
                                  const std::source_location& where) {
  CheckRecordsAccess(first, records.size(), where);
  // SIGTERM and SIGHUP wait until the records are whole, or the failing one put back.
  const common::EndingSignalsHeld ending_waits;
  const CallLock lock(fs_, fd_, LOCK_EX, FileOp::Write, where);
  CheckStillNamed(where);
  const off_t start = RecordStart(first);
  const std::size_t size = records.size() * RecordSize;
  const bool looks = expected != nullptr && !write_only_;
  // The old bytes of what the write overwrites, to put back over a record it stops in, and to
  // compare with the record expected. Past the end of the file there are none (they read as
  // zeros), and a write-only file cannot give them.
  std::vector<unsigned char> old;
  if ((start < length_ || looks) && !write_only_) {
    old.resize(size);
    const std::size_t received = ReadRange(start, old.data(), size, where);
    if (looks && !std::equal(old.begin(), old.end(), expected->bytes().begin())) return false;
    old.resize(received);
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(records.data());
  std::size_t written = 0;
  while (written < size) {
    const ssize_t put =
        fs_.Pwrite(fd_, bytes + written, size - written, start + static_cast<off_t>(written));
    if (put <= 0) FailWrite(start, written, put, old, where);
    written += static_cast<std::size_t>(put);
  }
  length_ = std::max(length_, start + static_cast<off_t>(size));
  return true;
}

void QuestionFile::FailWrite(off_t start, std::size_t written, ssize_t put,
                             std::span<const unsigned char> old,
                             const std::source_location& where) {
  // No progress is no room left.
  const ErrorCode code =
      put == 0 ? ErrorCode::DiskFull
               : ErrorForErrno(FileOp::Write, WriteFailureCause(static_cast<int>(-put)));
  // The records wholly written stay, and the file's length counts them. The one the write
  // stopped in is left as it was: what it overwrote is put back, what it added cut off. The
  // write's own error is the one reported, whatever these meet.
  const std::size_t whole = written / RecordSize * RecordSize;
  const off_t torn_start = start + static_cast<off_t>(whole);
  if (whole > 0) length_ = std::max(length_, torn_start);
  if (written > whole) {
    const std::size_t kept = old.size() > whole ? std::min(old.size() - whole, RecordSize) : 0;
    for (std::size_t restored = 0; restored < kept;) {
      const ssize_t again = fs_.Pwrite(fd_, old.data() + whole + restored, kept - restored,
                                       torn_start + static_cast<off_t>(restored));
      if (again <= 0) break;
      restored += static_cast<std::size_t>(again);
    }
    if (torn_start + off_t{RecordSize} > length_) fs_.Ftruncate(fd_, length_);
  }
  // A full disk also closes the file.
  if (code == ErrorCode::DiskFull) fs_.Close(std::exchange(fd_, -1));
  FatalError(code, where);
}

int QuestionFile::WriteFailureCause(int err) const {
  // The descriptor is read-only (EBADF) because the file system is: the disk is write-protected.
  return err == EBADF && write_protected_ ? EROFS : err;
}

bool QuestionFile::Exists() const {
  struct stat info {};
  return fs_.Lstat(path_.c_str(), &info) != -ENOENT;
}

void QuestionFile::CreateWhole(std::span<const QuestionRecord> records,
                               std::source_location where) {
  const std::string_view bytes(reinterpret_cast<const char*>(records.data()),
                               records.size() * RecordSize);
  if (const common::ReplaceResult failed = common::ReplaceFile(fs_, path_, bytes)) {
    FatalError(ErrorForReplaceFailure(*failed), where);
  }
}

void QuestionFile::Close(std::source_location where) {
  if (!IsOpen()) return;
  const int status = fs_.Close(std::exchange(fd_, -1));
  if (status < 0) FatalError(ErrorForErrno(FileOp::Close, -status), where);
}

}  // namespace bankedit
