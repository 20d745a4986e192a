#include "bankedit/questions/question_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <initializer_list>
#include <utility>

#include "bankedit/errors/errors.h"
#include "bankedit/errors/file_errors.h"
#include "common/signal_hold.h"

namespace bankedit {
namespace {

// Never wait on a FIFO or a device, never make a terminal our controlling one, never leak the
// descriptor into a child.
constexpr int OpenFlags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
// A new file gets ordinary attributes: the umask decides.
constexpr mode_t NewFileMode = 0666;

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
  end_found_ = false;
  seen_first_ = 0;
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

bool QuestionFile::Seen(std::int32_t first, std::size_t count) const {
  return seen_first_ > 0 && first >= seen_first_ &&
         static_cast<std::size_t>(first - seen_first_) + count <= seen_.size();
}

void QuestionFile::Remember(std::int32_t first, std::span<const QuestionRecord> records) {
  // More than a piece is not kept: a write of them reads their old bytes a piece at a time.
  if (records.size() > static_cast<std::size_t>(PieceRecords)) {
    seen_first_ = 0;
    return;
  }
  seen_.assign(records.begin(), records.end());
  seen_first_ = first;
}

void QuestionFile::Read(std::int32_t n, QuestionRecord& record, std::source_location where) {
  ReadRecords(n, std::span(&record, 1), where);
}

void QuestionFile::ReadRecords(std::int32_t first, std::span<QuestionRecord> records,
                               std::source_location where) {
  CheckRecordsAccess(first, records.size(), where);
  // A QuestionRecord is its 303 bytes, so the records of one read lie in memory one after
  // another, as they lie in the file. Up to a piece they are read aside, into what this handle
  // remembers of the file, so that a failed read leaves them as they were; more go straight in,
  // as a copy aside would cost the list maker's 501 records a second 150 KB (a failed read ends
  // the program anyway).
  seen_first_ = 0;
  const std::size_t size = records.size() * RecordSize;
  if (records.size() > static_cast<std::size_t>(PieceRecords)) {
    ReadRange(RecordStart(first), reinterpret_cast<unsigned char*>(records.data()), size, where);
    return;
  }
  seen_.resize(records.size());
  ReadRange(RecordStart(first), reinterpret_cast<unsigned char*>(seen_.data()), size, where);
  std::copy(seen_.begin(), seen_.end(), records.begin());
  seen_first_ = first;
}

std::optional<std::int32_t> QuestionFile::Find(
    std::int32_t first, std::int32_t last, QuestionRecord& record,
    const std::function<bool(const QuestionRecord&)>& wanted, std::source_location where) {
  CheckRecordAccess(first, where);
  CheckRecordAccess(last, where);
  // Read aside, as Read does. A QuestionRecord is its 303 bytes, so the records of one read lie
  // in the array one after another, as they lie in the file.
  std::array<QuestionRecord, PieceRecords> records;
  std::int32_t per_read = 1;
  for (std::int32_t n = first; n <= last;
       n += per_read, per_read = std::min(2 * per_read, PieceRecords)) {
    per_read = std::min(per_read, last - n + 1);
    ReadRange(RecordStart(n), reinterpret_cast<unsigned char*>(records.data()),
              static_cast<std::size_t>(per_read) * RecordSize, where);
    for (std::int32_t i = 0; i < per_read; ++i) {
      const QuestionRecord& read = records[static_cast<std::size_t>(i)];
      const bool found = wanted(read);
      if (!found && n + i < last) continue;
      record = read;
      Remember(n + i, std::span(&read, 1));
      if (found) return n + i;
      return std::nullopt;
    }
  }
  return std::nullopt;  // no record to look at
}

void QuestionFile::ReadRange(off_t start, unsigned char* bytes, std::size_t count,
                             const std::source_location& where) {
  // Once a read has met the end of the file, what lies past it reads as zero without a look: the
  // file then ends where this handle's own writes leave it.
  std::size_t asked = count;
  if (end_found_) {
    asked = start < length_
                ? static_cast<std::size_t>(std::min(length_ - start, static_cast<off_t>(count)))
                : 0;
  }
  const std::size_t received = ReadExactly(start, bytes, asked, where);
  std::fill(bytes + received, bytes + count, std::uint8_t{0});
}

void QuestionFile::Write(std::int32_t n, const QuestionRecord& record, std::source_location where) {
  WriteRecords(n, std::span(&record, 1), where);
}

void QuestionFile::WriteRecords(std::int32_t first, std::span<const QuestionRecord> records,
                                std::source_location where) {
  CheckRecordsAccess(first, records.size(), where);
  // SIGTERM and SIGHUP wait until the records are whole, or the failing one put back.
  const common::EndingSignalsHeld ending_waits;
  // Records this handle has just read or written whole have their old bytes at hand. Otherwise
  // those the write overwrites go a piece at a time, each piece's old bytes read just before it
  // is written, so that a record the write stops in can be put back without a copy of them all;
  // past the end of the file there is nothing to put back, and the rest goes at once.
  const bool remembered = Seen(first, records.size());
  const std::int32_t remembered_first = seen_first_;
  seen_first_ = 0;  // until this write is whole
  const auto* bytes = reinterpret_cast<const unsigned char*>(records.data());
  std::size_t done = 0;
  while (done < records.size()) {
    const std::int32_t n = first + static_cast<std::int32_t>(done);
    const off_t start = RecordStart(n);
    const bool overwrites = start < length_ && !write_only_;
    const std::size_t count = overwrites && !remembered
                                  ? std::min(records.size() - done, std::size_t{PieceRecords})
                                  : records.size() - done;
    const off_t end = start + static_cast<off_t>(count * RecordSize);
    std::size_t kept = overwrites ? static_cast<std::size_t>(std::min(end, length_) - start) : 0;
    const unsigned char* old = nullptr;
    if (remembered) {
      old = reinterpret_cast<const unsigned char*>(seen_.data()) +
            static_cast<std::size_t>(n - remembered_first) * RecordSize;
    } else if (kept > 0) {
      seen_.resize(count);
      kept = ReadExactly(start, reinterpret_cast<unsigned char*>(seen_.data()), kept, where);
      old = reinterpret_cast<const unsigned char*>(seen_.data());
    }
    WritePiece(start, bytes + done * RecordSize, count * RecordSize, old, kept, where);
    done += count;
  }
  Remember(first, records);
}

void QuestionFile::WritePiece(off_t start, const unsigned char* bytes, std::size_t size,
                              const unsigned char* old, std::size_t kept,
                              const std::source_location& where) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t put =
        fs_.Pwrite(fd_, bytes + written, size - written, start + static_cast<off_t>(written));
    if (put <= 0) {
      // No progress is no room left.
      const ErrorCode code =
          put == 0 ? ErrorCode::DiskFull
                   : ErrorForErrno(FileOp::Write, WriteFailureCause(static_cast<int>(-put)));
      // The records wholly written stay, and the file's length counts them. The one the write
      // stopped in is left as it was: what it overwrote is put back, what it added cut off.
      const std::size_t whole = written / RecordSize * RecordSize;
      const off_t failing_start = start + static_cast<off_t>(whole);
      const off_t failing_end = failing_start + off_t{RecordSize};
      const bool torn = written > whole;
      if (whole > 0) length_ = std::max(length_, failing_start);
      if (torn && kept > whole) {
        PutBack(failing_start, old + whole, std::min(kept - whole, std::size_t{RecordSize}));
      }
      if (code == ErrorCode::DiskFull) FailDiskFull(failing_end, where);
      // Any other failure leaves no torn record behind either; the file stays open.
      if (torn) TakeBack(failing_end);
      FatalError(code, where);
    }
    written += static_cast<std::size_t>(put);
  }
  length_ = std::max(length_, start + static_cast<off_t>(size));
}

std::size_t QuestionFile::ReadExactly(off_t start, unsigned char* bytes, std::size_t count,
                                      const std::source_location& where) {
  std::size_t received = 0;
  while (received < count) {
    const ssize_t got =
        fs_.Pread(fd_, bytes + received, count - received, start + static_cast<off_t>(received));
    if (got < 0) FatalError(ErrorForErrno(FileOp::Read, static_cast<int>(-got)), where);
    if (got == 0) {
      end_found_ = true;
      break;
    }
    received += static_cast<std::size_t>(got);
  }
  if (received > 0) length_ = std::max(length_, start + static_cast<off_t>(received));
  return received;
}

void QuestionFile::PutBack(off_t start, const unsigned char* bytes, std::size_t count) {
  // The error that stopped the write is the one reported, whatever this meets.
  std::size_t restored = 0;
  while (restored < count) {
    const ssize_t put =
        fs_.Pwrite(fd_, bytes + restored, count - restored, start + static_cast<off_t>(restored));
    if (put <= 0) return;
    restored += static_cast<std::size_t>(put);
  }
}

int QuestionFile::WriteFailureCause(int err) const {
  // The descriptor is read-only (EBADF) because the file system is: the disk is write-protected.
  return err == EBADF && write_protected_ ? EROFS : err;
}

void QuestionFile::TakeBack(off_t record_end) {
  // The write's own error is the one reported, whatever the cut-back meets.
  if (record_end > length_) fs_.Ftruncate(fd_, length_);
}

void QuestionFile::FailDiskFull(off_t record_end, const std::source_location& where) {
  // Leave no torn record behind: take back what this write added to the file. Disk full is
  // reported whatever the clean-up meets; it is the cause.
  TakeBack(record_end);
  fs_.Close(std::exchange(fd_, -1));
  FatalError(ErrorCode::DiskFull, where);
}

void QuestionFile::Close(std::source_location where) {
  if (!IsOpen()) return;
  const int status = fs_.Close(std::exchange(fd_, -1));
  if (status < 0) FatalError(ErrorForErrno(FileOp::Close, -status), where);
}

}  // namespace bankedit
