// QUESTION.DAT: the question bank, reached one 303-byte record at a time. Every failure ends the
// program: it raises FatalError with the caller's location, and nothing is returned.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <vector>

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
  // changed by a read. Once a read has met the end, nothing past it is read again (end_found_).
  void Read(std::int32_t n, QuestionRecord& record,
            std::source_location where = std::source_location::current());
  // Reads records `first` onward into `records` in one read, each as Read gives it. A failed read
  // of no more than PieceRecords leaves `records` as they were; a longer one may leave them
  // partly read.
  void ReadRecords(std::int32_t first, std::span<QuestionRecord> records,
                   std::source_location where = std::source_location::current());

  // Reads records `first` to `last` in order until one of them is `wanted`, and gives its number,
  // that record read into `record`; none when none is, `record` then holding record `last`. Each
  // record reads as Read gives it, read when the search reaches it, but a few records are taken
  // per call: 1, then 2, 4, ... up to PieceRecords, so that reaching record k costs a handful of
  // reads of not much more than its k records. A failed read leaves `record` as it was.
  std::optional<std::int32_t> Find(std::int32_t first, std::int32_t last, QuestionRecord& record,
                                   const std::function<bool(const QuestionRecord&)>& wanted,
                                   std::source_location where = std::source_location::current());
  // The most records this handle reads aside at once: a search's read, the old bytes of the
  // records a write overwrites.
  static constexpr std::int32_t PieceRecords = 64;

  // Writes record n, extending the file when needed: WriteRecords of that one record.
  void Write(std::int32_t n, const QuestionRecord& record,
             std::source_location where = std::source_location::current());
  // Writes `records` as records `first` onward, the ending signals held until it is done: where
  // they overwrite the file, a piece of up to PieceRecords at a time, each piece's old bytes read
  // just before it (unless the records were just read or written whole: then in one write); past
  // the end of the file, the rest in one write. Each positioned write is continued where the file
  // system took fewer bytes. A write that fails keeps the records before the one it failed in,
  // whole; that one is left as it was: its old bytes are put back over the part written, and
  // what it added to the file is cut off. When the disk fills up, the file is then closed and
  // "Disk full" is raised.
  void WriteRecords(std::int32_t first, std::span<const QuestionRecord> records,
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
  // Whether seen_ holds records `first` to `first` + `count` - 1.
  bool Seen(std::int32_t first, std::size_t count) const;
  void Remember(std::int32_t first, std::span<const QuestionRecord> records);
  int WriteFailureCause(int err) const;
  // Writes one piece of WriteRecords' records, `size` bytes from `start`; `old` holds the first
  // `kept` of the bytes it overwrites, to be put back over a record it stops in.
  void WritePiece(off_t start, const unsigned char* bytes, std::size_t size,
                  const unsigned char* old, std::size_t kept, const std::source_location& where);
  // Reads up to `count` bytes from `start`, fewer only at the end of the file; gives the number.
  std::size_t ReadExactly(off_t start, unsigned char* bytes, std::size_t count,
                          const std::source_location& where);
  // Reads the `count` bytes from `start`, the rest zero: as far as the file goes, or once its end
  // has been found, as far as length_.
  void ReadRange(off_t start, unsigned char* bytes, std::size_t count,
                 const std::source_location& where);
  // Writes back the bytes a failed write had begun to overwrite, as far as the file lets it.
  void PutBack(off_t start, const unsigned char* bytes, std::size_t count);
  // Cuts the file back to the length it had before a write that failed on the way to
  // `record_end`, if that write went past it.
  void TakeBack(off_t record_end);
  [[noreturn]] void FailDiskFull(off_t record_end, const std::source_location& where);

  common::FileSystem& fs_;
  std::string path_;
  int fd_ = -1;
  // The file's length as this handle knows it: taken at open and raised by every write that
  // extends the file (and by a read that finds more), so a write needs no look at the file to cut
  // back after a full disk.
  off_t length_ = 0;
  // A read has met the end of the file since it was opened: records past length_ then read as
  // zero without being read (the viewer's records past the end, the search past the end of a
  // short file).
  bool end_found_ = false;
  // Opened read-only because the wider opens met a read-only file system: a write refused on
  // this descriptor is a write-protected disk, not a read-only file.
  bool write_protected_ = false;
  // Opened write-only, the read-write open refused: a write cannot read the record's old bytes
  // first, so one failing part-way leaves what it wrote.
  bool write_only_ = false;
  // The records this handle last read or wrote whole, from seen_first_ on, as the file then held
  // them, when they were no more than PieceRecords: the field editor writes its record just after
  // reading it, and again after each change, so its old bytes need no second read. seen_first_
  // 0: none (after an open, a failed read or write, or more records than a piece). Otherwise the
  // old bytes of a piece being written.
  std::int32_t seen_first_ = 0;
  std::vector<QuestionRecord> seen_;
};

}  // namespace bankedit
