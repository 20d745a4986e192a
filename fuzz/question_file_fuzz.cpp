// The question file on arbitrary file contents: an in-memory file system holds the fuzzer's bytes
// (of any length, possibly missing, not a regular file, read-only, write-only, on a read-only or
// small disk, moving few bytes per call) and random opens, reads, writes and closes go through
// it until the first error, as in the program; reads and writes of one record or of a few
// together. Every read gives the file's bytes (zeros past its end); every write lands whole where
// it belongs and changes nothing else; a failed write keeps the records it wrote whole and no
// other byte of it, and a full disk closes the file; a file of whole records stays one; no call
// uses a descriptor that is not open, a negative offset or more than the records asked for;
// nothing is left open.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bankedit/errors/errors.h"
#include "bankedit/questions/question_file.h"
#include "bankedit/questions/question_record.h"
#include "common/file_system.h"

namespace {

using bankedit::ErrorCode;
using bankedit::FatalErrorRaised;
using bankedit::MaxRecordNumber;
using bankedit::RecordSize;

// The most records one read or write of the fuzzer takes together.
constexpr std::size_t MostRecords = 4;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "question file: %s\n", what);
  std::abort();
}

enum class Kind { Missing, Regular, Directory, Fifo };
enum class Access { ReadWrite, ReadOnly, WriteOnly, ReadOnlyDisk };

// One file, QUESTION.DAT, in memory; every other path is missing.
class MemoryFileSystem final : public common::FileSystem {
 public:
  Kind kind = Kind::Regular;
  Access access = Access::ReadWrite;
  std::string content;
  std::size_t capacity = 0;           // the disk holds no longer file
  int full_errno = ENOSPC;            // what a write past the capacity meets
  std::size_t per_call = RecordSize;  // bytes one read or write moves at most
  int failing_write = 0;              // this write (from 1) fails with `write_errno`; 0: none
  int write_errno = EIO;
  std::map<int, int> fds;  // descriptor: its access mode

  int Stat(const char*, struct stat* info) override {
    if (kind == Kind::Missing) return -ENOENT;
    *info = Info();
    return 0;
  }
  int Open(const char*, int flags, mode_t) override {
    const int mode = flags & O_ACCMODE;
    const bool writes = mode != O_RDONLY;
    if (kind == Kind::Missing) {
      if (!(flags & O_CREAT)) return -ENOENT;
      if (access == Access::ReadOnlyDisk) return -EROFS;
      kind = Kind::Regular;
      access = Access::ReadWrite;  // a new file gets ordinary attributes
    }
    if (kind == Kind::Directory && writes) return -EISDIR;
    if (writes && access == Access::ReadOnlyDisk) return -EROFS;
    if (writes && access == Access::ReadOnly) return -EACCES;
    if (mode != O_WRONLY && access == Access::WriteOnly) return -EACCES;
    if (flags & O_TRUNC) Fail("opened with O_TRUNC");
    fds[next_fd_] = mode;
    return next_fd_++;
  }
  int Fstat(int fd, struct stat* info) override {
    Known(fd);
    *info = Info();
    return 0;
  }
  ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) override {
    if (Known(fd) == O_WRONLY) return -EBADF;
    Transfer(count, offset);
    if (static_cast<std::size_t>(offset) >= content.size()) return 0;
    const std::size_t n = std::min({count, per_call, content.size() - offset});
    std::memcpy(buffer, content.data() + offset, n);
    return static_cast<ssize_t>(n);
  }
  ssize_t Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
    if (Known(fd) == O_RDONLY) return Failed(-EBADF);
    Transfer(count, offset);
    if (++writes_ == failing_write) return Failed(-write_errno);
    if (static_cast<std::size_t>(offset) >= capacity) return Failed(-full_errno);
    const std::size_t n = std::min({count, per_call, capacity - offset});
    if (content.size() < offset + n) content.resize(offset + n, '\0');
    std::memcpy(content.data() + offset, buffer, n);
    written += n;
    return static_cast<ssize_t>(n);
  }
  // Bytes the writes have moved since the count was set to 0, and how many of them had been
  // moved when a write first failed.
  std::size_t written = 0;
  std::optional<std::size_t> written_at_failure;
  int Ftruncate(int fd, off_t length) override {
    if (Known(fd) == O_RDONLY) return -EINVAL;
    if (length < 0) Fail("a negative length");
    content.resize(static_cast<std::size_t>(length), '\0');
    return 0;
  }
  int Close(int fd) override {
    Known(fd);
    fds.erase(fd);
    return 0;
  }
  // The only program at work on the file: every lock is granted.
  int Flock(int fd, int) override {
    Known(fd);
    return 0;
  }
  // The whole-bank commands' calls: the question file never makes them.
  int Lstat(const char*, struct stat*) override { return Unused("lstat"); }
  ssize_t Readlink(const char*, char*, std::size_t) override { return Unused("readlink"); }
  ssize_t Read(int, void*, std::size_t) override { return Unused("read"); }
  ssize_t Write(int, const void*, std::size_t) override { return Unused("write"); }
  int Fsync(int) override { return Unused("fsync"); }
  int Fchmod(int, mode_t) override { return Unused("fchmod"); }
  int Fchown(int, uid_t, gid_t) override { return Unused("fchown"); }
  int Rename(const char*, const char*) override { return Unused("rename"); }
  int Linkat(int, const char*, int, const char*, int) override { return Unused("linkat"); }
  ssize_t Flistxattr(int, char*, std::size_t) override { return Unused("flistxattr"); }
  ssize_t Fgetxattr(int, const char*, void*, std::size_t) override { return Unused("fgetxattr"); }
  int Fsetxattr(int, const char*, const void*, std::size_t) override { return Unused("fsetxattr"); }
  int Unlink(const char*) override { return Unused("unlink"); }

 private:
  [[noreturn]] static int Unused(const char* call) {
    std::fprintf(stderr, "the question file called %s\n", call);
    Fail("a call outside the question file's own");
  }

  struct stat Info() const {
    struct stat info {};
    info.st_mode = kind == Kind::Directory ? S_IFDIR | 0755
                   : kind == Kind::Fifo    ? S_IFIFO | 0644
                                           : S_IFREG | 0644;
    info.st_size = kind == Kind::Regular ? static_cast<off_t>(content.size()) : 0;
    return info;
  }
  int Known(int fd) const {
    const auto it = fds.find(fd);
    if (it == fds.end()) Fail("a call on a descriptor that is not open");
    return it->second;
  }
  ssize_t Failed(ssize_t result) {
    if (!written_at_failure) written_at_failure = written;
    return result;
  }
  static void Transfer(std::size_t count, off_t offset) {
    if (offset < 0) Fail("a negative offset");
    if (count == 0 || count > MostRecords * RecordSize) {
      Fail("a transfer of no bytes or more than the records asked for");
    }
  }
  int next_fd_ = 3;
  int writes_ = 0;
};

std::int32_t RecordNumber(FuzzedDataProvider& fdp, std::size_t capacity) {
  switch (fdp.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      return fdp.ConsumeIntegral<std::int32_t>();
    case 1:
      return fdp.PickValueInArray<std::int32_t>({0, -1, MaxRecordNumber, MaxRecordNumber + 1});
    default:  // around the file and the disk
      return fdp.ConsumeIntegralInRange<std::int32_t>(
          1, static_cast<std::int32_t>(capacity / RecordSize + 2));
  }
}

class Run {
 public:
  explicit Run(FuzzedDataProvider& fdp) : fdp_(fdp) {
    fs_.kind = fdp.PickValueInArray(
        {Kind::Regular, Kind::Regular, Kind::Regular, Kind::Missing, Kind::Directory, Kind::Fifo});
    fs_.access = fdp.PickValueInArray({Access::ReadWrite, Access::ReadWrite, Access::ReadOnly,
                                       Access::WriteOnly, Access::ReadOnlyDisk});
    fs_.full_errno = fdp.PickValueInArray({ENOSPC, EDQUOT, EFBIG});
    if (fdp.ConsumeIntegral<std::uint8_t>() < 64) {
      fs_.failing_write = fdp.ConsumeIntegralInRange<int>(1, 8);
      fs_.write_errno = fdp.PickValueInArray({EIO, ENXIO, EINVAL, ENOSPC, EFBIG, EPERM});
    }
    fs_.per_call = fdp.ConsumeBool()
                       ? MostRecords * RecordSize
                       : fdp.ConsumeIntegralInRange<std::size_t>(1, MostRecords * RecordSize - 1);
    fs_.capacity = fdp.ConsumeIntegralInRange<std::size_t>(0, 16 * RecordSize);
    const std::size_t length = fdp.ConsumeIntegralInRange<std::size_t>(0, 4096);
    fs_.content = fs_.kind == Kind::Regular ? fdp.ConsumeBytesAsString(length) : "";
    fs_.capacity = std::max(fs_.capacity, fs_.content.size());
    whole_records_ = fs_.content.size() % RecordSize == 0;
  }

  // One step; false once an error has been raised (the program would end there).
  bool Step(bankedit::QuestionFile& file) {
    const std::string before = fs_.content;
    std::optional<ErrorCode> raised;
    switch (fdp_.ConsumeIntegralInRange<int>(0, 7)) {
      case 0:
        raised = Open(file);
        break;
      case 1:
        raised = Catch([&] { file.Close(); });
        if (!raised && (file.IsOpen() || !fs_.fds.empty())) Fail("Close left the file open");
        if (fs_.content != before) Fail("Close changed the file");
        break;
      case 2:
      case 3:
      case 4:
        raised = Read(file);
        if (fs_.content != before) Fail("a read changed the file");
        break;
      default:
        raised = Write(file, before);
        break;
    }
    if (whole_records_ && fs_.content.size() % RecordSize != 0) Fail("a torn record at the end");
    return !raised;
  }

  void Finish() const {
    if (!fs_.fds.empty()) Fail("a descriptor left open");
  }

  MemoryFileSystem& fs() { return fs_; }

 private:
  template <typename Action>
  static std::optional<ErrorCode> Catch(Action action) {
    try {
      action();
    } catch (const FatalErrorRaised& raised) {
      return raised.code;
    }
    return std::nullopt;
  }

  std::optional<ErrorCode> Open(bankedit::QuestionFile& file) {
    const bool was_open = file.IsOpen();
    const Kind kind = fs_.kind;
    const auto raised = Catch([&] { file.Open(); });
    if (was_open) {
      if (raised != ErrorCode::FileAlreadyOpen) Fail("a second open was not refused");
      return raised;
    }
    if ((kind == Kind::Directory || kind == Kind::Fifo) &&
        raised != ErrorCode::PathFileAccessError) {
      Fail("something other than a file was not refused as one");
    }
    const bool openable =
        kind == Kind::Regular || (kind == Kind::Missing && fs_.access != Access::ReadOnlyDisk);
    if (openable == raised.has_value()) Fail("an open succeeded or failed against the odds");
    if (file.IsOpen() != !raised || fs_.fds.size() != (raised ? 0u : 1u)) {
      Fail("the descriptors disagree with the open");
    }
    return raised;
  }

  // Records n to n + count - 1.
  std::optional<ErrorCode> OutOfRange(const bankedit::QuestionFile& file, std::int32_t n,
                                      std::size_t count) const {
    if (!file.IsOpen()) return ErrorCode::BadFileNameOrNumber;
    if (n < 1 || n > MaxRecordNumber) return ErrorCode::BadRecordNumber;
    if (static_cast<std::int64_t>(n) + static_cast<std::int64_t>(count) - 1 > MaxRecordNumber) {
      return ErrorCode::BadRecordNumber;
    }
    return std::nullopt;
  }

  std::optional<ErrorCode> Read(bankedit::QuestionFile& file) {
    const std::int32_t n = RecordNumber(fdp_, fs_.capacity);
    const std::size_t count = fdp_.ConsumeIntegralInRange<std::size_t>(1, MostRecords);
    std::vector<bankedit::QuestionRecord> records(count);
    for (bankedit::QuestionRecord& record : records) record.bytes().fill(0xAA);
    const std::vector<bankedit::QuestionRecord> old = records;
    const auto want = OutOfRange(file, n, count);
    const auto raised = Catch([&] {
      if (count == 1) {
        file.Read(n, records[0]);
      } else {
        file.ReadRecords(n, records);
      }
    });
    if (want || raised) {
      if (want && raised != want) Fail("a read out of range was not refused as one");
      if (!want && fs_.access != Access::WriteOnly) Fail("a read failed on a readable file");
      if (records != old) Fail("a failed read changed the records");
      return raised;
    }
    const std::size_t start = static_cast<std::size_t>(n - 1) * RecordSize;
    std::string expect =
        start < fs_.content.size() ? fs_.content.substr(start, count * RecordSize) : "";
    expect.resize(count * RecordSize, '\0');
    if (std::memcmp(records.data(), expect.data(), expect.size()) != 0) {
      Fail("a read gave other bytes than the file's");
    }
    return std::nullopt;
  }

  // Whether the file after a failed write of `placed` at `start` over `before` is the old file
  // with the first `whole` records of the write in it, the one after them each byte old or new
  // (put back where it could be), and its length the old one or the end of those records.
  bool KeptWholeRecords(const std::string& before, std::size_t start, const std::string& placed,
                        std::size_t whole) const {
    const std::size_t kept_end = start + whole * RecordSize;
    const std::size_t length = whole > 0 ? std::max(before.size(), kept_end) : before.size();
    if (fs_.content.size() != length) return false;
    for (std::size_t i = 0; i < length; ++i) {
      const char old = i < before.size() ? before[i] : '\0';
      const bool written = i >= start && i < kept_end;
      const bool stopped_in = i >= kept_end && i < kept_end + RecordSize;
      if (written && fs_.content[i] != placed[i - start]) return false;
      if (!written && fs_.content[i] != old &&
          !(stopped_in && fs_.content[i] == placed[i - start])) {
        return false;
      }
    }
    return true;
  }

  std::optional<ErrorCode> Write(bankedit::QuestionFile& file, const std::string& before) {
    const std::int32_t n = RecordNumber(fdp_, fs_.capacity);
    const std::size_t count = fdp_.ConsumeIntegralInRange<std::size_t>(1, MostRecords);
    std::vector<bankedit::QuestionRecord> records(count);
    for (bankedit::QuestionRecord& record : records) {
      const std::string bytes = fdp_.ConsumeBytesAsString(RecordSize);
      std::copy(bytes.begin(), bytes.end(), record.bytes().begin());
    }
    const auto want = OutOfRange(file, n, count);
    fs_.written = 0;
    fs_.written_at_failure.reset();
    const auto raised = Catch([&] {
      if (count == 1) {
        file.Write(n, records[0]);
      } else {
        file.WriteRecords(n, records);
      }
    });
    const std::size_t start = want ? 0 : static_cast<std::size_t>(n - 1) * RecordSize;
    const std::size_t end = start + count * RecordSize;
    const std::string placed(reinterpret_cast<const char*>(records.data()), count * RecordSize);
    const bool injected = fs_.failing_write != 0;
    if (want) {
      if (raised != want) Fail("a write out of range was not refused as one");
      if (fs_.content != before) Fail("a refused write changed the file");
      return raised;
    }
    if (raised) {
      const bool refused = fs_.access == Access::ReadOnly || fs_.access == Access::ReadOnlyDisk;
      if (!refused && !injected && end <= fs_.capacity)
        Fail("a write failed with room and no fault");
      if (raised == ErrorCode::DiskFull && file.IsOpen())
        Fail("the file stayed open after Disk full");
      // The records the write had moved whole when it failed; what came after is putting back.
      const std::size_t whole =
          std::min(count - 1, fs_.written_at_failure.value_or(0) / RecordSize);
      if (!KeptWholeRecords(before, start, placed, whole)) {
        Fail("a failed write left other than the records it wrote whole");
      }
      return raised;
    }
    if (end > fs_.capacity) Fail("a write past the disk's room succeeded");
    if (fs_.access == Access::ReadOnly || fs_.access == Access::ReadOnlyDisk) {
      Fail("a write succeeded on a read-only file");
    }
    std::string expect = before;
    if (expect.size() < end) expect.resize(end, '\0');
    expect.replace(start, placed.size(), placed);
    if (fs_.content != expect) Fail("a write changed other bytes than its records'");
    return std::nullopt;
  }

  FuzzedDataProvider& fdp_;
  MemoryFileSystem fs_;
  bool whole_records_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  Run run(fdp);
  {
    bankedit::QuestionFile file(run.fs(), "QUESTION.DAT");
    for (int step = 0; step < 64 && fdp.remaining_bytes() > 0; ++step) {
      if (!run.Step(file)) break;
    }
  }
  run.Finish();
  return 0;
}
