// QUESTION.DAT: the question bank, reached one 303-byte record at a time. Every failure ends the
// program: it raises FatalError with the caller's location, and nothing is returned.
// Each read and write takes a lock on the file for the call alone (flock: shared for a read,
// exclusive for a write), waiting a few seconds at most while a whole-bank command holds its own
// (common::LockWithin); still held then, the call fails as another program's lock does ("Permission
// denied"). No lock outlasts a call, so none is ever held across a prompt. A write first makes
// sure, under its lock, that the path still names the file opened: one another program has put
// a new file in place of is never written ("Permission denied").
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <span>
#include <string>

#include "bankedit/questions/question_record.h"
#include "common/file_system.h"

namespace bankedit {

inline constexpr const char* QuestionFileName = "QUESTION.DAT";

class QuestionFile {
 public:
  explicit QuestionFile(common::FileSystem& fs, std::string path = QuestionFileName);
  // Closes the file if it is still open, reporting nothing (the fatal error path lands here).
  ~QuestionFile();
  QuestionFile(const QuestionFile&) = delete;
  QuestionFile& operator=(const QuestionFile&) = delete;

  // Opens the file for reading and writing, creating it empty when it is missing, and falling
  // back to write-only and then read-only access when the wider access is refused. Anything but
  // a regular file is refused at once, without being opened or waited on.
  void Open(std::source_location where = std::source_location::current());

  // Reads record n (1-based). Bytes beyond the end of the file read as zero; the file is never
  // changed by a read. A failed read leaves `record` as it was.
  void Read(std::int32_t n, QuestionRecord& record,
            std::source_location where = std::source_location::current());
  // Reads records `first` onward into `records` in one read, each as Read gives it. A failed read
  // leaves `records` as they were.
  void ReadRecords(std::int32_t first, std::span<QuestionRecord> records,
                   std::source_location where = std::source_location::current());

  // Reads records `first` to `last` in order until one of them is `wanted`, and gives its number,
  // that record read into `record`; none when none is, `record` then holding record `last`. Each
  // record reads as Read gives it, PieceRecords of them a read. A failed read leaves `record` as
  // it was.
  std::optional<std::int32_t> Find(std::int32_t first, std::int32_t last, QuestionRecord& record,
                                   const std::function<bool(const QuestionRecord&)>& wanted,
                                   std::source_location where = std::source_location::current());
  // The records one read of Find takes, for the headless fill (within 3x its floor): its 500
  // searches from record 1 take some 125,000 reads at one record a read, 14 times the floor.
  static constexpr std::int32_t PieceRecords = 64;

  // Writes record n, extending the file when needed: WriteRecords of that one record.
  void Write(std::int32_t n, const QuestionRecord& record,
             std::source_location where = std::source_location::current());
  // Writes record n as Write does, provided the file still holds there what this handle last
  // read of it (Read, Find) or wrote to it (here); when another program has changed it meanwhile,
  // nothing is written and the answer is false. A write-only file, which cannot be read, is
  // written without the look.
  [[nodiscard]] bool WriteUnchanged(std::int32_t n, const QuestionRecord& record,
                                    std::source_location where = std::source_location::current());
  // Writes `records` as records `first` onward in one positioned write, continued where the file
  // system took fewer bytes, the ending signals held until it is done. The old bytes it
  // overwrites are read just before it. A write that fails keeps the records before the one it
  // failed in, whole; that one is left as it was: its old bytes are put back over the part
  // written, and what it added to the file is cut off. When the disk fills up, the file is then
  // closed and "Disk full" is raised.
  void WriteRecords(std::int32_t first, std::span<const QuestionRecord> records,
                    std::source_location where = std::source_location::current());

  // Whether the name is taken at all (by a file, a link, anything); false only when it is not.
  bool Exists() const;
  // Makes the missing file holding `records` and nothing else, through the one way a file is
  // replaced (common/replace_file.h): the file is written whole, unnamed, then linked into place,
  // so that a run killed at any moment leaves no file or all of it, and a failure none.
  void CreateWhole(std::span<const QuestionRecord> records,
                   std::source_location where = std::source_location::current());

  // Closes the file if it is open; does nothing if it is not.
  void Close(std::source_location where = std::source_location::current());

  bool IsOpen() const { return fd_ >= 0; }

 private:
  void RefuseAnythingButARegularFile(const std::source_location& where);
  int OpenWithFallback(const std::source_location& where);
  void CheckRecordAccess(std::int32_t n, const std::source_location& where) const;
  // Checks records `first` to `first` + `count` - 1 as CheckRecordAccess does.
  void CheckRecordsAccess(std::int32_t first, std::size_t count,
                          const std::source_location& where) const;
  // Reads the `count` bytes from `start`, as far as the file goes, the rest zero; gives the
  // number read from the file.
  std::size_t ReadRange(off_t start, unsigned char* bytes, std::size_t count,
                        const std::source_location& where);
  int WriteFailureCause(int err) const;
  // Ends a write from `start` that has written `written` bytes when a call gave `put`: leaves
  // the record it stopped in as it was, from `old` (the bytes from `start` the file held).
  [[noreturn]] void FailWrite(off_t start, std::size_t written, ssize_t put,
                              std::span<const unsigned char> old,
                              const std::source_location& where);
  // WriteRecords, and when `expected` is given (one record), WriteUnchanged's look first.
  bool WriteRecordsIf(std::int32_t first, std::span<const QuestionRecord> records,
                      const QuestionRecord* expected, const std::source_location& where);
  // Raises "Permission denied" when the path no longer names the file opened.
  void CheckStillNamed(const std::source_location& where);
  void Remember(std::int32_t n, const QuestionRecord& record) { known_ = Known{n, record}; }

  common::FileSystem& fs_;
  std::string path_;
  int fd_ = -1;
  // The file opened, by its device and inode, as the path named it then.
  dev_t device_ = 0;
  ino_t inode_ = 0;
  // The record this handle last read or wrote alone, as the file held it then.
  struct Known {
    std::int32_t n;
    QuestionRecord record;
  };
  std::optional<Known> known_;
  // The file's length as this handle knows it: taken at open and raised by every write that
  // extends the file (and by a read that finds more), so a failed write needs no look at the file
  // to cut back to it.
  off_t length_ = 0;
  // Opened read-only because the wider opens met a read-only file system: a write refused on
  // this descriptor is a write-protected disk, not a read-only file.
  bool write_protected_ = false;
  // Opened write-only, the read-write open refused: a write cannot read the old bytes first, so
  // one failing part-way leaves what it wrote over them (what it added is still cut off).
  bool write_only_ = false;
};

}  // namespace bankedit
