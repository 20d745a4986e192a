#include "bankedit/questions/question_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "bankedit/errors/errors.h"
#include "bankedit/errors/file_errors.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace bankedit {

void PrintTo(ErrorCode code, std::ostream* out) {
  *out << static_cast<int>(code) << " \"" << ErrorMessage(code) << '"';
}

namespace {

using testkit::Call;
using testkit::FaultyFileSystem;

// Bytes that differ from their neighbours and from zero, so any misplaced byte shows.
std::string Pattern(std::size_t size, int seed = 1) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed) % 251 + 1);
  return bytes;
}

QuestionRecord RecordOf(const std::string& bytes) {
  QuestionRecord record;
  std::copy_n(bytes.begin(), RecordSize, record.bytes().begin());
  return record;
}

std::string BytesOf(const QuestionRecord& record) {
  return std::string(record.bytes().begin(), record.bytes().end());
}

const std::string ZeroRecord(RecordSize, '\0');

// The error the call raised, or nothing.
template <typename Action>
std::optional<ErrorCode> Raised(Action action) {
  try {
    action();
  } catch (const FatalErrorRaised& raised) {
    return raised.code;
  }
  return std::nullopt;
}

class QuestionFileTest : public ::testing::Test {
 protected:
  bool Exists() const { return std::filesystem::exists(dir / "QUESTION.DAT"); }
  std::string Contents() const { return dir.Read("QUESTION.DAT"); }
  void Make(const std::string& bytes) const { dir.Write("QUESTION.DAT", bytes); }

  testkit::TempDir dir;
  std::string path = (dir / "QUESTION.DAT").string();
  FaultyFileSystem fs;
  QuestionFile file{fs, path};
};

// ---- Opening -------------------------------------------------------------------------------

TEST_F(QuestionFileTest, AMissingFileIsCreatedEmpty) {
  file.Open();
  EXPECT_TRUE(file.IsOpen());
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  ASSERT_TRUE(Exists());
  EXPECT_EQ(Contents(), "");

  // Read-write open, create (never truncating), open again; none may wait or leak.
  ASSERT_EQ(fs.opens().size(), 3u);
  EXPECT_EQ(fs.opens()[0].first & O_ACCMODE, O_RDWR);
  EXPECT_EQ(fs.opens()[1].first & (O_CREAT | O_TRUNC), O_CREAT);
  EXPECT_EQ(fs.opens()[1].second, 0666u);
  EXPECT_EQ(fs.opens()[2].first & O_ACCMODE, O_RDWR);
  for (const auto& [flags, mode] : fs.opens()) {
    EXPECT_EQ(flags & (O_NONBLOCK | O_CLOEXEC), O_NONBLOCK | O_CLOEXEC) << flags;
  }
  EXPECT_TRUE(fs.open_fds().empty());
}

TEST_F(QuestionFileTest, ANewFileHasOrdinaryPermissionsLessTheUmask) {
  for (const auto& [mask, expected] :
       {std::pair<mode_t, mode_t>{022, 0644}, {077, 0600}, {0, 0666}, {002, 0664}}) {
    std::filesystem::remove(path);
    const mode_t old_mask = ::umask(mask);
    file.Open();
    file.Close();
    ::umask(old_mask);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, expected) << "umask " << mask;
  }
}

TEST_F(QuestionFileTest, AnExistingFileIsOpenedAsItIs) {
  Make(Pattern(706));
  file.Open();
  file.Close();
  EXPECT_EQ(Contents(), Pattern(706));
  EXPECT_EQ(fs.opens().size(), 1u);
}

TEST_F(QuestionFileTest, OpeningTwiceIsRefusedAndReopeningAfterCloseWorks) {
  file.Open();
  EXPECT_EQ(Raised([&] { file.Open(); }), ErrorCode::FileAlreadyOpen);
  EXPECT_TRUE(file.IsOpen());
  file.Close();
  file.Open();
  EXPECT_TRUE(file.IsOpen());
}

TEST_F(QuestionFileTest, AMissingOrBrokenDirectoryIsPathNotFound) {
  dir.Write("plain", "");
  for (const char* sub : {"missing/QUESTION.DAT", "plain/QUESTION.DAT"}) {
    QuestionFile elsewhere(fs, (dir / sub).string());
    EXPECT_EQ(Raised([&] { elsewhere.Open(); }), ErrorCode::PathNotFound) << sub;
    EXPECT_FALSE(elsewhere.IsOpen());
  }
}

TEST_F(QuestionFileTest, AnythingButARegularFileIsRefusedWithoutBeingOpened) {
  struct Kind {
    const char* name;
    void (*make)(const std::string& path);
  };
  const Kind kinds[] = {
      {"directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
      {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
      {"socket", [](const std::string& p) { testkit::MakeSocket(p); }},
      {"device", [](const std::string& p) { std::filesystem::create_symlink("/dev/null", p); }},
  };
  // Also when the read-write open would be refused: the write-only open of a FIFO with no
  // reader, or of a socket, fails with ENXIO, which names a missing device.
  for (const bool read_write_refused : {false, true}) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(::testing::Message()
                   << kind.name << (read_write_refused ? ", read-write refused" : ""));
      std::filesystem::remove(path);
      kind.make(path);
      FaultyFileSystem faulty;
      if (read_write_refused) faulty.FailAt(Call::Open, 1, EACCES);
      QuestionFile question_file(faulty, path);
      EXPECT_EQ(Raised([&] { question_file.Open(); }), ErrorCode::PathFileAccessError);
      EXPECT_FALSE(question_file.IsOpen());
      EXPECT_TRUE(faulty.opens().empty()) << "opened before it was looked at";
    }
  }
}

TEST_F(QuestionFileTest, AFailedLookAtThePathLeavesItToTheOpen) {
  // The file may change between the look and the open, so the open file is looked at too.
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
    std::optional<ErrorCode> error;
    std::size_t opens;
  };
  const Case cases[] = {
      {"regular", [](const std::string& p) { std::ofstream(p) << "x"; }, std::nullopt, 1},
      {"missing", [](const std::string&) {}, std::nullopt, 3},
      {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); },
       ErrorCode::PathFileAccessError, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    c.make(path);
    FaultyFileSystem faulty;
    faulty.FailAt(Call::Stat, 1, EACCES);
    QuestionFile question_file(faulty, path);
    EXPECT_EQ(Raised([&] { question_file.Open(); }), c.error);
    EXPECT_EQ(question_file.IsOpen(), !c.error.has_value());
    EXPECT_EQ(faulty.opens().size(), c.opens);
    question_file.Close();
    EXPECT_TRUE(faulty.open_fds().empty());
  }
}

TEST_F(QuestionFileTest, RefusedAccessFallsBackToWriteOnlyThenReadOnly) {
  // Each errno is what one open attempt meets, in order; 0 lets the attempt through.
  struct Case {
    std::vector<int> attempts;
    int reported = 0;     // the attempt's errno whose error is raised; 0: opened
    int access = O_RDWR;  // when opened
  };
  const Case cases[] = {
      {{EACCES, 0}, 0, O_WRONLY},
      {{EACCES, EACCES, 0}, 0, O_RDONLY},
      {{EROFS, EROFS, 0}, 0, O_RDONLY},
      {{ETXTBSY, ETXTBSY, 0}, 0, O_RDONLY},
      {{EPERM, EBUSY, 0}, 0, O_RDONLY},
      // All three refused: the last refusal is named...
      {{EACCES, EACCES, EACCES}, EACCES},
      {{EPERM, EACCES, EPERM}, EPERM},
      // ...unless a lock or sharing refusal was met on any attempt.
      {{EAGAIN, EAGAIN, EAGAIN}, EAGAIN},
      {{EBUSY, EACCES, EACCES}, EBUSY},
      {{EACCES, EACCES, EAGAIN}, EAGAIN},
      // Anything but a refusal ends the attempts at once.
      {{EACCES, EIO}, EIO},
      {{EACCES, EACCES, ENOMEM}, ENOMEM},
      {{EMFILE}, EMFILE},
      {{EISDIR}, EISDIR},
  };
  Make(Pattern(303));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.attempts));
    FaultyFileSystem faulty;
    for (std::size_t i = 0; i < c.attempts.size(); ++i) {
      if (c.attempts[i] != 0) faulty.FailAt(Call::Open, static_cast<int>(i + 1), c.attempts[i]);
    }
    QuestionFile question_file(faulty, path);
    const std::optional<ErrorCode> expected =
        c.reported ? std::optional(ErrorForErrno(FileOp::Open, c.reported)) : std::nullopt;
    EXPECT_EQ(Raised([&] { question_file.Open(); }), expected);
    EXPECT_EQ(faulty.opens().size(), c.attempts.size());
    EXPECT_EQ(question_file.IsOpen(), c.reported == 0);
    if (c.reported == 0) {
      EXPECT_EQ(faulty.opens().back().first & O_ACCMODE, c.access);
    }
  }
}

// Errnos that no step handles in a way of its own (no refusal to fall back from, no missing
// file to create) and that, between them, map differently at every pair of steps.
const int PlainErrnos[] = {EIO, ENOSPC, EMFILE, ENOMEM, ENXIO, ENOTDIR, ELOOP, ENOMEDIUM};

TEST(QuestionFileErrnos, TellEveryPairOfStepsApart) {
  const FileOp steps[] = {FileOp::Open, FileOp::Create, FileOp::Read, FileOp::Write, FileOp::Close};
  for (const FileOp a : steps) {
    for (const FileOp b : steps) {
      if (a == b) continue;
      const bool apart = std::any_of(std::begin(PlainErrnos), std::end(PlainErrnos), [&](int err) {
        return ErrorForErrno(a, err) != ErrorForErrno(b, err);
      });
      EXPECT_TRUE(apart) << static_cast<int>(a) << " and " << static_cast<int>(b);
    }
  }
}

TEST_F(QuestionFileTest, EachOpeningStepHandsItsErrnoToTheMapping) {
  struct Step {
    const char* name;
    Call call;
    int nth;
    bool file_exists;  // before the open
    FileOp op;         // the column the error is taken from
    bool created;      // the file is there afterwards
  };
  const Step steps[] = {
      {"open", Call::Open, 1, true, FileOp::Open, true},
      {"create", Call::Open, 2, false, FileOp::Create, false},
      {"close after create", Call::Close, 1, false, FileOp::Close, true},
      {"open after create", Call::Open, 3, false, FileOp::Open, true},
      {"look at the open file", Call::Fstat, 1, true, FileOp::Open, true},
  };
  for (const Step& step : steps) {
    for (const int err : PlainErrnos) {
      SCOPED_TRACE(::testing::Message() << step.name << ": " << strerrorname_np(err));
      std::filesystem::remove(path);
      if (step.file_exists) Make("");
      FaultyFileSystem faulty;
      faulty.FailAt(step.call, step.nth, err);
      QuestionFile question_file(faulty, path);
      EXPECT_EQ(Raised([&] { question_file.Open(); }), ErrorForErrno(step.op, err));
      EXPECT_FALSE(question_file.IsOpen());
      EXPECT_TRUE(faulty.open_fds().empty());
      EXPECT_EQ(Exists(), step.created);
    }
  }
}

// ---- Record numbers ------------------------------------------------------------------------

TEST_F(QuestionFileTest, RecordNumbersOutOfRangeAreRefusedBeforeAnyAccess) {
  Make(Pattern(606));
  file.Open();
  for (const std::int32_t n : {0, -1, MaxRecordNumber + 1, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(n);
    QuestionRecord record = RecordOf(Pattern(303, 5));
    EXPECT_EQ(Raised([&] { file.Read(n, record); }), ErrorCode::BadRecordNumber);
    EXPECT_EQ(BytesOf(record), Pattern(303, 5));
    EXPECT_EQ(Raised([&] { file.Write(n, record); }), ErrorCode::BadRecordNumber);
  }
  EXPECT_EQ(fs.Calls(Call::Pread) + fs.Calls(Call::Pwrite) + fs.Calls(Call::Ftruncate), 0);
  EXPECT_EQ(Contents(), Pattern(606));
}

TEST_F(QuestionFileTest, RecordAccessNeedsAnOpenFile) {
  QuestionRecord record;
  for (const std::int32_t n : {1, 0}) {  // "not open" is found before a bad number
    EXPECT_EQ(Raised([&] { file.Read(n, record); }), ErrorCode::BadFileNameOrNumber);
    EXPECT_EQ(Raised([&] { file.Write(n, record); }), ErrorCode::BadFileNameOrNumber);
  }
  file.Open();
  file.Close();
  EXPECT_EQ(Raised([&] { file.Read(1, record); }), ErrorCode::BadFileNameOrNumber);
  EXPECT_EQ(Raised([&] { file.Write(1, record); }), ErrorCode::BadFileNameOrNumber);
}

TEST_F(QuestionFileTest, TheErrorNamesTheCallersLine) {
  QuestionRecord record;
  const std::source_location here = std::source_location::current();
  try {
    file.Read(1, record);  // the line after `here`
    FAIL() << "nothing raised";
  } catch (const FatalErrorRaised& raised) {
    EXPECT_EQ(raised.where.line(), here.line() + 2);
    EXPECT_STREQ(raised.where.file_name(), here.file_name());
  }
}

// ---- Reading -------------------------------------------------------------------------------

TEST_F(QuestionFileTest, ReadGivesTheFileBytesThenZeros) {
  struct Case {
    std::size_t file_size;
    std::int32_t n;
    std::size_t from_file;  // bytes of the record that lie in the file
  };
  const Case cases[] = {
      {0, 1, 0},     {706, 1, 303}, {706, 2, 303},
      {706, 3, 100}, {706, 4, 0},   {706, MaxRecordNumber, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.file_size << " bytes, record " << c.n);
    const std::string contents = Pattern(c.file_size);
    Make(contents);
    QuestionRecord record = RecordOf(Pattern(303, 9));
    file.Open();
    file.Read(c.n, record);
    file.Close();
    const std::size_t start = static_cast<std::size_t>(c.n - 1) * RecordSize;
    const std::string expected = (c.from_file ? contents.substr(start, c.from_file) : "") +
                                 std::string(RecordSize - c.from_file, '\0');
    EXPECT_EQ(BytesOf(record), expected);
    EXPECT_EQ(Contents(), contents) << "reading changed the file";
  }
}

TEST_F(QuestionFileTest, ShortReadsAreContinued) {
  Make(Pattern(909));
  fs.ShortAt(Call::Pread, 1, 10);
  fs.ShortAt(Call::Pread, 2, 1);
  QuestionRecord record;
  file.Open();
  file.Read(2, record);
  EXPECT_EQ(BytesOf(record), Pattern(909).substr(303, 303));
  EXPECT_EQ(fs.Calls(Call::Pread), 3);
}

TEST_F(QuestionFileTest, ReadFailuresAreHandedToTheMapping) {
  Make(Pattern(606));
  for (const int err : PlainErrnos) {
    SCOPED_TRACE(strerrorname_np(err));
    FaultyFileSystem faulty;
    faulty.ShortAt(Call::Pread, 1, 50);
    faulty.FailAt(Call::Pread, 2, err);  // fails after a part of the record has arrived
    QuestionFile question_file(faulty, path);
    QuestionRecord record = RecordOf(Pattern(303, 5));
    question_file.Open();
    EXPECT_EQ(Raised([&] { question_file.Read(1, record); }), ErrorForErrno(FileOp::Read, err));
    EXPECT_EQ(BytesOf(record), Pattern(303, 5)) << "a failed read changed the record";
  }
  EXPECT_EQ(Contents(), Pattern(606));
}

// ---- Searching -----------------------------------------------------------------------------

bool EmptySlot(const QuestionRecord& record) {
  return record.IsEmptySlot();
}

// A list of `records` questions, the text of record `blank` (if any) all blanks.
std::string ListWithBlank(std::size_t records, std::int32_t blank) {
  std::string bytes = Pattern(records * RecordSize);
  if (blank > 0) bytes.replace((blank - 1) * RecordSize + 2, 60, std::string(60, ' '));
  return bytes;
}

TEST_F(QuestionFileTest, FindReadsTheRecordsUpToTheOneWantedAPieceAtATime) {
  constexpr std::int32_t Piece = QuestionFile::PieceRecords;
  struct Case {
    std::int32_t blank;  // the first empty slot; 0: none
    int reads;
  };
  const Case cases[] = {{1, 1},         {2, 1},         {Piece, 1},
                        {Piece + 1, 2}, {2 * Piece, 2}, {2 * Piece + 1, 3},
                        {500, 8},       {0, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blank);
    const std::string list = ListWithBlank(MaxQuestions, c.blank);
    Make(list);
    FaultyFileSystem counted;
    QuestionFile question_file(counted, path);
    question_file.Open();
    QuestionRecord record;
    const std::optional<std::int32_t> found =
        question_file.Find(1, MaxQuestions, record, EmptySlot);
    EXPECT_EQ(found, c.blank > 0 ? std::optional<std::int32_t>(c.blank) : std::nullopt);
    // The record read: the one found, or the last one looked at.
    const std::int32_t held = c.blank > 0 ? c.blank : MaxQuestions;
    EXPECT_EQ(BytesOf(record), list.substr((held - 1) * RecordSize, RecordSize));
    EXPECT_EQ(counted.Calls(Call::Pread), c.reads);
    question_file.Close();
    EXPECT_EQ(Contents(), list);
  }
}

TEST_F(QuestionFileTest, FindLooksAtTheGivenRecordsOnlyAndPastTheEndReadsZeros) {
  struct Case {
    const char* name;
    std::size_t records;  // in the file
    std::int32_t blank;
    std::int32_t first, last;
    std::optional<std::int32_t> found;
    int reads;
  };
  const Case cases[] = {
      {"from record 3", 10, 2, 3, 10, std::nullopt, 1},
      {"up to record 2", 10, 3, 1, 2, std::nullopt, 1},
      {"one record", 10, 5, 5, 5, 5, 1},
      // Records 1 to 64 meet the end after record 4 (a read that finds it); 65 to 500 are
      // zeros, a read each piece.
      {"a short file", 4, 0, 1, MaxQuestions, std::nullopt, 2 + 7},
      {"an empty file", 0, 0, 1, MaxQuestions, std::nullopt, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string list = ListWithBlank(c.records, c.blank);
    Make(list);
    FaultyFileSystem counted;
    QuestionFile question_file(counted, path);
    question_file.Open();
    QuestionRecord record = RecordOf(Pattern(303, 9));
    EXPECT_EQ(question_file.Find(c.first, c.last, record, EmptySlot), c.found);
    const std::size_t held = static_cast<std::size_t>(c.found.value_or(c.last) - 1) * RecordSize;
    std::string want = held < list.size() ? list.substr(held, RecordSize) : "";
    want.resize(RecordSize, '\0');
    EXPECT_EQ(BytesOf(record), want);
    EXPECT_EQ(counted.Calls(Call::Pread), c.reads);
  }
}

TEST_F(QuestionFileTest, FindGoesOnAfterShortReadsAndReportsAFailedOne) {
  const std::string list = ListWithBlank(MaxQuestions, 100);
  Make(list);
  {
    FaultyFileSystem faulty;
    faulty.ShortAt(Call::Pread, 1, 10);  // records 1 to 64: a part of record 1, then the rest
    faulty.ShortAt(Call::Pread, 2, 1);
    QuestionFile question_file(faulty, path);
    question_file.Open();
    QuestionRecord record;
    EXPECT_EQ(question_file.Find(1, MaxQuestions, record, EmptySlot), 100);
    EXPECT_EQ(BytesOf(record), list.substr(99 * RecordSize, RecordSize));
    EXPECT_EQ(faulty.Calls(Call::Pread), 2 + 2);
  }
  for (const int err : PlainErrnos) {
    SCOPED_TRACE(strerrorname_np(err));
    FaultyFileSystem faulty;
    faulty.ShortAt(Call::Pread, 2, 50);
    faulty.FailAt(Call::Pread, 3, err);  // fails after a part of the second piece has arrived
    QuestionFile question_file(faulty, path);
    QuestionRecord record = RecordOf(Pattern(303, 5));
    question_file.Open();
    EXPECT_EQ(Raised([&] { question_file.Find(1, MaxQuestions, record, EmptySlot); }),
              ErrorForErrno(FileOp::Read, err));
    EXPECT_EQ(BytesOf(record), Pattern(303, 5)) << "a failed search changed the record";
  }
  EXPECT_EQ(Contents(), list);
}

TEST_F(QuestionFileTest, FindChecksItsRecordNumbersAndTheFileFirst) {
  QuestionRecord record;
  EXPECT_EQ(Raised([&] { file.Find(1, MaxQuestions, record, EmptySlot); }),
            ErrorCode::BadFileNameOrNumber);
  Make(ListWithBlank(4, 1));
  file.Open();
  for (const auto& [first, last] : std::vector<std::pair<std::int32_t, std::int32_t>>{
           {0, MaxQuestions}, {1, MaxRecordNumber + 1}, {-1, 3}}) {
    SCOPED_TRACE(::testing::Message() << first << " to " << last);
    EXPECT_EQ(Raised([&] { file.Find(first, last, record, EmptySlot); }),
              ErrorCode::BadRecordNumber);
  }
  EXPECT_EQ(fs.Calls(Call::Pread), 0);
}

TEST_F(QuestionFileTest, AReadOnlyFileReadsButRefusesTheFirstWrite) {
  Make(Pattern(909));
  fs.FailAt(Call::Open, 1, EACCES);
  fs.FailAt(Call::Open, 2, EACCES);
  file.Open();
  QuestionRecord record;
  for (std::int32_t n = 1; n <= 3; ++n) {
    file.Read(n, record);
    EXPECT_EQ(BytesOf(record), Pattern(909).substr((n - 1) * RecordSize, RecordSize));
  }
  EXPECT_EQ(Raised([&] { file.Write(1, record); }), ErrorCode::PathFileAccessError);
  EXPECT_EQ(Contents(), Pattern(909));
}

TEST_F(QuestionFileTest, AWriteRefusedAfterTheFallBackNamesWhyItFellBack) {
  // The read-only descriptor refuses the write (EBADF). A read-only file system met on the wider
  // opens makes that a write-protected disk; a file that may only be read keeps its own error.
  struct Case {
    int read_write, write_only;  // what the two wider opens meet
    ErrorCode error;
  };
  const Case cases[] = {
      {EROFS, EROFS, ErrorCode::PermissionDenied},
      {EROFS, EACCES, ErrorCode::PermissionDenied},
      {EACCES, EROFS, ErrorCode::PermissionDenied},
      {EACCES, EACCES, ErrorCode::PathFileAccessError},
      {EPERM, EPERM, ErrorCode::PathFileAccessError},
      {EACCES, EPERM, ErrorCode::PathFileAccessError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << strerrorname_np(c.read_write) << ", " << strerrorname_np(c.write_only));
    Make(Pattern(606));
    FaultyFileSystem faulty;
    faulty.FailAt(Call::Open, 1, c.read_write);
    faulty.FailAt(Call::Open, 2, c.write_only);
    QuestionFile question_file(faulty, path);
    question_file.Open();
    QuestionRecord record;
    question_file.Read(2, record);
    EXPECT_EQ(Raised([&] { question_file.Write(2, record); }), c.error);
    EXPECT_EQ(Contents(), Pattern(606));
  }
}

TEST_F(QuestionFileTest, TheWriteProtectionIsForgottenWhenOpenedAgain) {
  Make(Pattern(303));
  fs.FailAt(Call::Open, 1, EROFS);
  fs.FailAt(Call::Open, 2, EROFS);
  file.Open();
  file.Close();
  file.Open();  // read-write this time
  fs.FailAt(Call::Pwrite, 1, EBADF);
  EXPECT_EQ(Raised([&] { file.Write(1, RecordOf(Pattern(303, 2))); }),
            ErrorForErrno(FileOp::Write, EBADF));
}

TEST_F(QuestionFileTest, AWriteOnlyFileWritesButCannotBeRead) {
  Make("");
  fs.FailAt(Call::Open, 1, EACCES);
  file.Open();
  const QuestionRecord record = RecordOf(Pattern(303));
  file.Write(1, record);
  QuestionRecord read_back;
  EXPECT_EQ(Raised([&] { file.Read(1, read_back); }), ErrorCode::PathFileAccessError);
  EXPECT_EQ(Contents(), Pattern(303));
}

TEST_F(QuestionFileTest, AWriteOnlyFileTakesARecordWrittenOverAnOldOne) {
  // No old bytes can be read to put back, so the write goes ahead without them.
  const std::string before = Pattern(2 * RecordSize);
  Make(before);
  fs.FailAt(Call::Open, 1, EACCES);
  file.Open();
  file.Write(1, RecordOf(Pattern(303, 2)));
  EXPECT_EQ(fs.Calls(Call::Pread), 0);
  EXPECT_EQ(Contents(), Pattern(303, 2) + before.substr(RecordSize));
}

// ---- Writing -------------------------------------------------------------------------------

TEST_F(QuestionFileTest, WritingPastTheEndFillsTheGapWithZeros) {
  file.Open();
  const QuestionRecord written = RecordOf(Pattern(303, 3));
  file.Write(5, written);
  QuestionRecord record;
  for (std::int32_t n = 1; n <= 4; ++n) {
    file.Read(n, record);
    EXPECT_EQ(BytesOf(record), ZeroRecord) << "record " << n;
  }
  file.Read(5, record);
  EXPECT_EQ(record, written);
  file.Close();
  EXPECT_EQ(Contents(), std::string(4 * RecordSize, '\0') + Pattern(303, 3));
}

TEST_F(QuestionFileTest, WritingARecordChangesOnlyItsBytes) {
  const std::string list = Pattern(BlankListSize * RecordSize);
  Make(list);
  file.Open();
  file.Write(3, RecordOf(Pattern(303, 77)));
  file.Close();
  std::string expected = list;
  expected.replace(606, 303, Pattern(303, 77));
  const std::string contents = Contents();
  EXPECT_EQ(contents.size(), 151803u);
  EXPECT_EQ(contents, expected);
}

TEST_F(QuestionFileTest, ShortWritesAreContinued) {
  fs.ShortAt(Call::Pwrite, 1, 100);
  fs.ShortAt(Call::Pwrite, 2, 3);
  file.Open();
  file.Write(1, RecordOf(Pattern(303)));
  file.Close();
  EXPECT_EQ(Contents(), Pattern(303));
  EXPECT_EQ(fs.Calls(Call::Pwrite), 3);
}

TEST_F(QuestionFileTest, WriteFailuresAreHandedToTheMapping) {
  for (const int err : PlainErrnos) {
    SCOPED_TRACE(strerrorname_np(err));
    Make(Pattern(606));
    FaultyFileSystem faulty;
    faulty.ShortAt(Call::Pwrite, 1, 40);
    faulty.FailAt(Call::Pwrite, 2, err);  // fails after a part of the record went out
    QuestionFile question_file(faulty, path);
    question_file.Open();
    const ErrorCode expected = ErrorForErrno(FileOp::Write, err);
    EXPECT_EQ(Raised([&] { question_file.Write(1, RecordOf(Pattern(303, 4))); }), expected);
    // Only a full disk closes the file, and it has nothing to cut back here: the record lies
    // inside the file.
    EXPECT_EQ(question_file.IsOpen(), expected != ErrorCode::DiskFull);
    EXPECT_EQ(faulty.Calls(Call::Ftruncate), 0);
    // The part that went out is put back: the record reads as it did.
    question_file.Close();
    EXPECT_EQ(Contents(), Pattern(606));
  }
}

TEST_F(QuestionFileTest, AnyFailedWriteTakesBackWhatItAddedToTheFile) {
  // Part of a record went out past the end, then the next call failed: the file goes back to
  // its old length and old bytes, so it never ends in a torn record. Only a full disk also
  // closes it.
  struct Case {
    const char* name;
    std::size_t old_size;
    std::int32_t n;
  };
  const Case cases[] = {
      {"first record of a new file", 0, 1},
      {"appended", 606, 3},
      {"beyond the end", 303, 5},
      {"across an odd end", 400, 2},
  };
  for (const Case& c : cases) {
    for (const int err : PlainErrnos) {
      SCOPED_TRACE(std::string(c.name) + ", " + strerrorname_np(err));
      const std::string before = Pattern(c.old_size);
      Make(before);
      FaultyFileSystem faulty;
      faulty.ShortAt(Call::Pwrite, 1, 120);
      faulty.FailAt(Call::Pwrite, 2, err);
      QuestionFile question_file(faulty, path);
      question_file.Open();
      const std::string record = Pattern(303, 6);
      const ErrorCode expected = ErrorForErrno(FileOp::Write, err);
      EXPECT_EQ(Raised([&] { question_file.Write(c.n, RecordOf(record)); }), expected);
      EXPECT_EQ(question_file.IsOpen(), expected != ErrorCode::DiskFull);
      // What it overwrote inside the old length is put back too: the file is as it was.
      EXPECT_EQ(Contents(), before);
    }
  }
}

TEST_F(QuestionFileTest, RecordWorkLooksAtTheFileWhenOpeningAndThePathBeforeEachWrite) {
  // Each record read, then written back, one at a time (the field editor's pattern).
  Make(Pattern(10 * RecordSize));
  file.Open();
  QuestionRecord record;
  for (std::int32_t n = 1; n <= BlankListSize; ++n) {
    file.Read(n, record);
    EXPECT_TRUE(file.WriteUnchanged(n, record));
  }
  file.Close();
  EXPECT_EQ(fs.Calls(Call::Fstat), 1);
  EXPECT_EQ(fs.Calls(Call::Stat), 1 + BlankListSize);
  // A read each record, and for each write a read of the bytes it overwrites, past the end too
  // (where another program may have written since); the length the writes make is known
  // without a look.
  EXPECT_EQ(fs.Calls(Call::Pread), 2 * BlankListSize);
  EXPECT_EQ(fs.Calls(Call::Pwrite), BlankListSize);
  // Each call locked and unlocked.
  EXPECT_EQ(fs.Calls(Call::Flock), 4 * BlankListSize);
  EXPECT_EQ(Contents().size(), BlankListSize * RecordSize);
}

TEST_F(QuestionFileTest, AFullDiskLeavesNoTornRecordAndClosesTheFile) {
  struct Case {
    const char* name;
    std::size_t old_size;
    std::int32_t n;
    std::optional<std::size_t> short_write;  // the first pwrite moves only this much
    int err;                                 // then the next pwrite fails; 0: returns 0
  };
  const Case cases[] = {
      {"first record, part written", 0, 1, 100, ENOSPC},
      {"appended, nothing written", 606, 3, std::nullopt, ENOSPC},
      {"beyond the end", 303, 5, 100, EDQUOT},
      {"file size limit", 303, 2, 200, EFBIG},
      {"no progress", 0, 1, 0, 0},
      // Bytes written inside the old length are put back: the record reads as it did.
      {"in place", 606, 1, 100, ENOSPC},
      {"across the end", 400, 2, 50, ENOSPC},
      {"in place, most of it written", 909, 2, 302, ENOSPC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = Pattern(c.old_size);
    Make(before);
    FaultyFileSystem faulty;
    int failing = 1;
    if (c.short_write) faulty.ShortAt(Call::Pwrite, failing++, *c.short_write);
    if (c.err != 0) faulty.FailAt(Call::Pwrite, failing, c.err);
    QuestionFile question_file(faulty, path);
    question_file.Open();
    const std::string record = Pattern(303, 8);
    EXPECT_EQ(Raised([&] { question_file.Write(c.n, RecordOf(record)); }), ErrorCode::DiskFull);
    EXPECT_FALSE(question_file.IsOpen());
    EXPECT_TRUE(faulty.open_fds().empty());
    EXPECT_EQ(Contents(), before);
  }
}

TEST_F(QuestionFileTest, AFullDiskCutsBackToTheLengthEarlierWritesLeft) {
  // The length the cut-back returns to is the one this handle's own writes made.
  struct Case {
    const char* name;
    std::vector<std::int32_t> written;  // before the failing write
    std::int32_t failing;
    std::size_t length;  // afterwards
  };
  const Case cases[] = {
      {"appended after two", {1, 2}, 3, 606},
      {"appended after a gap", {5}, 6, 1515},
      {"inside what a gap made", {5}, 2, 1515},
      {"after writing in place", {2, 1}, 3, 606},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    FaultyFileSystem faulty;
    const int failing_call = static_cast<int>(c.written.size()) + 1;
    faulty.ShortAt(Call::Pwrite, failing_call, 100);
    faulty.FailAt(Call::Pwrite, failing_call + 1, ENOSPC);
    QuestionFile question_file(faulty, path);
    question_file.Open();
    for (const std::int32_t n : c.written) question_file.Write(n, RecordOf(Pattern(303, n)));
    EXPECT_EQ(Raised([&] { question_file.Write(c.failing, RecordOf(Pattern(303, 50))); }),
              ErrorCode::DiskFull);
    const std::string now = Contents();
    ASSERT_EQ(now.size(), c.length);
    // The records written before are whole; the failing one, inside the file, reads as before.
    for (const std::int32_t n : c.written) {
      EXPECT_EQ(now.substr(static_cast<std::size_t>(n - 1) * RecordSize, RecordSize),
                Pattern(303, n));
    }
    const std::size_t at = static_cast<std::size_t>(c.failing - 1) * RecordSize;
    if (at < now.size()) {
      EXPECT_EQ(now.substr(at, RecordSize), std::string(RecordSize, '\0'));
    }
  }
}

TEST_F(QuestionFileTest, AFullDiskIsReportedEvenWhenCuttingBackFails) {
  fs.ShortAt(Call::Pwrite, 1, 100);
  fs.FailAt(Call::Pwrite, 2, ENOSPC);
  fs.FailAt(Call::Ftruncate, 1, EIO);
  fs.FailAt(Call::Close, 3, EIO);  // the create's close and the open's close come first
  file.Open();
  EXPECT_EQ(Raised([&] { file.Write(1, RecordOf(Pattern(303))); }), ErrorCode::DiskFull);
  EXPECT_FALSE(file.IsOpen());
}

// ---- Several records at once ---------------------------------------------------------------

// `count` records of distinct bytes, the first seeded by `seed`.
std::vector<QuestionRecord> RecordsOf(std::size_t count, int seed) {
  std::vector<QuestionRecord> records;
  for (std::size_t i = 0; i < count; ++i) {
    records.push_back(RecordOf(Pattern(RecordSize, seed + static_cast<int>(i))));
  }
  return records;
}

std::string BytesOf(const std::vector<QuestionRecord>& records) {
  std::string bytes;
  for (const QuestionRecord& record : records) bytes += BytesOf(record);
  return bytes;
}

TEST_F(QuestionFileTest, RecordsReadTogetherAreEachAsReadGivesItInOneRead) {
  struct Case {
    std::size_t file_size;
    std::int32_t first;
    std::size_t count;
    int preads;  // one, and one more that finds the end when the records reach past it
  };
  const Case cases[] = {
      {0, 1, BlankListSize, 1},
      {706, 1, 3, 2},
      {706, 2, 5, 2},
      {BlankListSize * RecordSize, 1, BlankListSize, 1},
      {1000 * RecordSize, 1, BlankListSize, 1},
      {706, 4, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.file_size << " bytes, " << c.count << " from " << c.first);
    Make(Pattern(c.file_size));
    FaultyFileSystem faulty;
    QuestionFile question_file(faulty, path);
    question_file.Open();
    std::vector<QuestionRecord> records = RecordsOf(c.count, 9);
    question_file.ReadRecords(c.first, records);
    EXPECT_EQ(faulty.Calls(Call::Pread), c.preads);
    for (std::size_t i = 0; i < c.count; ++i) {
      QuestionRecord one;
      question_file.Read(c.first + static_cast<std::int32_t>(i), one);
      EXPECT_EQ(records[i], one) << "record " << c.first + static_cast<std::int32_t>(i);
    }
    question_file.Close();
    EXPECT_EQ(Contents(), Pattern(c.file_size)) << "reading changed the file";
  }
}

TEST_F(QuestionFileTest, RecordsTogetherAreCheckedWholeBeforeAnyAccess) {
  Make(Pattern(606));
  file.Open();
  std::vector<QuestionRecord> records = RecordsOf(2, 5);
  // The last of them would lie past the last record number.
  EXPECT_EQ(Raised([&] { file.ReadRecords(MaxRecordNumber, records); }),
            ErrorCode::BadRecordNumber);
  EXPECT_EQ(Raised([&] { file.WriteRecords(MaxRecordNumber, records); }),
            ErrorCode::BadRecordNumber);
  EXPECT_EQ(Raised([&] { file.WriteRecords(0, records); }), ErrorCode::BadRecordNumber);
  EXPECT_EQ(BytesOf(records), BytesOf(RecordsOf(2, 5)));
  EXPECT_EQ(fs.Calls(Call::Pread) + fs.Calls(Call::Pwrite), 0);
  EXPECT_EQ(Contents(), Pattern(606));
}

TEST_F(QuestionFileTest, AFailedReadOfRecordsTogetherLeavesThemAsTheyWere) {
  Make(Pattern(10 * RecordSize));
  fs.ShortAt(Call::Pread, 1, 700);
  fs.FailAt(Call::Pread, 2, EIO);
  file.Open();
  std::vector<QuestionRecord> records = RecordsOf(5, 3);
  EXPECT_EQ(Raised([&] { file.ReadRecords(1, records); }), ErrorForErrno(FileOp::Read, EIO));
  EXPECT_EQ(BytesOf(records), BytesOf(RecordsOf(5, 3)));
}

// Over a short file: its old bytes read first, then all the records in one write, continued
// where it stopped.
TEST_F(QuestionFileTest, RecordsWrittenTogetherGoInOneWriteContinuedWhereItStops) {
  Make(Pattern(2 * RecordSize + 100));
  fs.ShortAt(Call::Pwrite, 1, 1000);
  fs.ShortAt(Call::Pwrite, 2, RecordSize);
  file.Open();
  const std::vector<QuestionRecord> records = RecordsOf(BlankListSize, 4);
  file.WriteRecords(1, records);
  file.Close();
  EXPECT_EQ(Contents(), BytesOf(records));
  EXPECT_EQ(fs.Calls(Call::Pread), 2);  // the old bytes, and the end found after them
  EXPECT_EQ(fs.Calls(Call::Pwrite), 3);
  EXPECT_EQ(fs.write_sizes().size(), 0u);  // positioned writes only
}

TEST_F(QuestionFileTest, TheListMakersRecordsTakeOneReadAndOneWrite) {
  // Read together, changed, written back in one write, the old bytes it overwrites read just
  // before it. A new file has none: one read and one write. Over a short file each read takes a
  // second read that finds its end.
  struct Case {
    std::size_t old_records;
    int preads;
    int pwrites;
  };
  for (const Case& c : {Case{0, 1, 1}, Case{100, 2 + 2, 1}, Case{BlankListSize, 1 + 1, 1}}) {
    SCOPED_TRACE(c.old_records);
    Make(Pattern(c.old_records * RecordSize));
    FaultyFileSystem faulty;
    QuestionFile question_file(faulty, path);
    question_file.Open();
    std::vector<QuestionRecord> records(BlankListSize);
    question_file.ReadRecords(1, records);
    for (QuestionRecord& record : records) record.StoreField(Field::QuestionText, "");
    question_file.WriteRecords(1, records);
    question_file.Close();
    EXPECT_EQ(faulty.Calls(Call::Pread), c.preads);
    EXPECT_EQ(faulty.Calls(Call::Pwrite), c.pwrites);
    EXPECT_EQ(Contents(), BytesOf(records));
  }
}

// ---- Any mix of calls, any of them failing -------------------------------------------------

// One call of a mix: Read and Write take record `first`, the others `count` records from it (Find:
// records `first` to `first` + `count` - 1, looking for an empty slot).
struct Op {
  enum Kind : std::uint8_t { Read, ReadRecords, Find, Write, WriteRecords } kind;
  std::int32_t first;
  std::int32_t count = 1;
};

struct Mix {
  const char* name;
  std::vector<Op> ops;
};

// A file a mix starts from.
struct OldFile {
  const char* name;
  std::string bytes;
};

// The records op `i` of a mix writes: byte 0 is zero, which no record of the old files has, and
// each op's differ from every other op's.
std::vector<QuestionRecord> WrittenBy(const Op& op, std::size_t i) {
  std::vector<QuestionRecord> records =
      RecordsOf(static_cast<std::size_t>(op.count), 1 + 71 * static_cast<int>(i));
  for (QuestionRecord& record : records) record.bytes()[0] = 0;
  return records;
}

// The bank's records `first` onward, `count` of them, as a read gives them.
std::string ModelRead(const std::string& bank, std::int32_t first, std::int32_t count) {
  const std::size_t start = static_cast<std::size_t>(first - 1) * RecordSize;
  std::string bytes = start < bank.size() ? bank.substr(start, count * RecordSize) : "";
  bytes.resize(static_cast<std::size_t>(count) * RecordSize, '\0');
  return bytes;
}

// The bank with `bytes` written from the start of record `first`, zeros filling any gap.
void ModelWrite(std::string& bank, std::int32_t first, std::string_view bytes) {
  const std::size_t start = static_cast<std::size_t>(first - 1) * RecordSize;
  if (bytes.empty()) return;
  if (bank.size() < start + bytes.size()) bank.resize(start + bytes.size(), '\0');
  bank.replace(start, bytes.size(), bytes);
}

// The file holds `want`; else where it first differs, as a record number.
::testing::AssertionResult Holds(const std::string& file, const std::string& want) {
  if (file == want) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < std::min(file.size(), want.size()) && file[at] == want[at]) ++at;
  return ::testing::AssertionFailure()
         << "the file of " << file.size() << " bytes, not " << want.size() << ", differs from byte "
         << at << " (record " << at / RecordSize + 1 << ")";
}

// A run of a mix: each op checked against the model `bank` as it goes, each successful write
// applied to it; the run stops at the first error, which leaves `bank` as the file was before
// that op and the op's records in memory as they were.
struct MixRun {
  std::size_t stopped = 0;  // the op that raised; the number of ops when none did
  std::optional<ErrorCode> raised;
  std::vector<int> preads, pwrites;  // the calls made before each op
};

MixRun RunMix(QuestionFile& file, const FaultyFileSystem& fs, const std::vector<Op>& ops,
              std::string& bank) {
  MixRun run;
  for (; run.stopped < ops.size(); ++run.stopped) {
    const Op& op = ops[run.stopped];
    SCOPED_TRACE(::testing::Message() << "op " << run.stopped);
    run.preads.push_back(fs.Calls(Call::Pread));
    run.pwrites.push_back(fs.Calls(Call::Pwrite));
    std::vector<QuestionRecord> records = RecordsOf(static_cast<std::size_t>(op.count), 200);
    const std::string untouched = BytesOf(records);
    std::optional<std::int32_t> found;
    run.raised = Raised([&] {
      switch (op.kind) {
        case Op::Read:
          return file.Read(op.first, records[0]);
        case Op::ReadRecords:
          return file.ReadRecords(op.first, records);
        case Op::Find:
          found = file.Find(op.first, op.first + op.count - 1, records[0], EmptySlot);
          return;
        case Op::Write:
          return file.Write(op.first, WrittenBy(op, run.stopped)[0]);
        case Op::WriteRecords:
          return file.WriteRecords(op.first, WrittenBy(op, run.stopped));
      }
    });
    if (run.raised) {
      EXPECT_TRUE(BytesOf(records) == untouched) << "a failed call changed the records in memory";
      return run;
    }
    const std::string read = ModelRead(bank, op.first, op.count);
    switch (op.kind) {
      case Op::Read:
      case Op::ReadRecords:
        EXPECT_TRUE(BytesOf(records) == read) << "a read gave other bytes";
        break;
      case Op::Find: {
        std::int32_t k = 0;
        while (k < op.count && !EmptySlot(RecordOf(read.substr(k * RecordSize, RecordSize)))) ++k;
        EXPECT_EQ(found, k < op.count ? std::optional(op.first + k) : std::nullopt);
        EXPECT_EQ(BytesOf(records[0]),
                  read.substr(std::min(k, op.count - 1) * RecordSize, RecordSize));
        break;
      }
      case Op::Write:
      case Op::WriteRecords:
        ModelWrite(bank, op.first, BytesOf(WrittenBy(op, run.stopped)));
        break;
    }
  }
  run.preads.push_back(fs.Calls(Call::Pread));
  run.pwrites.push_back(fs.Calls(Call::Pwrite));
  return run;
}

// One fault of the sweep: on call `nth` of `call`, either `err` at once, or first only `cut`
// bytes moved and then the next call failing with `err` (0: moving nothing, a full disk) or, with
// no `err`, going through.
struct Fault {
  Call call;
  int nth;
  std::size_t cut;
  std::optional<int> err;
};

void PrintTo(const Fault& fault, std::ostream* out) {
  *out << testkit::CallNames[static_cast<int>(fault.call)] << " " << fault.nth << ": " << fault.cut
       << " bytes, then "
       << (!fault.err        ? "the rest"
           : *fault.err == 0 ? "none"
                             : strerrorname_np(*fault.err));
}

// The faults for a clean run of `ops`: each read failing (ENOSPC, EIO) or short; each write
// stopping at once, inside its first record, after it, across the old end of the file, in its
// middle, one byte short of its end, and each of those also going through.
std::vector<Fault> FaultsFor(const std::vector<Op>& ops, const MixRun& clean,
                             std::size_t old_size) {
  std::vector<Fault> faults;
  for (int nth = 1; nth <= clean.preads.back(); ++nth) {
    for (const int err : {ENOSPC, EIO}) faults.push_back({Call::Pread, nth, 0, err});
    faults.push_back({Call::Pread, nth, 100, std::nullopt});
  }
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (clean.pwrites[i + 1] == clean.pwrites[i]) continue;  // no write
    const std::size_t size = static_cast<std::size_t>(ops[i].count) * RecordSize;
    const std::size_t start = static_cast<std::size_t>(ops[i].first - 1) * RecordSize;
    std::vector<std::size_t> cuts = {0, 150, RecordSize, RecordSize + 150, size / 2, size - 1};
    if (old_size > start) cuts.insert(cuts.end(), {old_size - start - 1, old_size - start + 1});
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (const std::size_t cut : cuts) {
      if (cut >= size) continue;
      for (const std::optional<int> err :
           {std::optional(ENOSPC), std::optional(EIO), std::optional(0), std::optional<int>()}) {
        if (cut == 0 && (!err || *err == 0)) continue;  // no short write to go through
        faults.push_back({Call::Pwrite, clean.pwrites[i] + 1, cut, err});
      }
    }
  }
  return faults;
}

// Any mix of reads, searches and writes of one record and of several, over a missing, a short
// and a long file, read-write and write-only, with any of its reads or writes failing: the file
// holds the old records where the failing write did not land and its new records where it did,
// whole, its length the old one or the end of those records; on a write-only file, which has no
// old bytes to put back, the part of the record it stopped in that lay inside the file is new.
// A failed call leaves the records in memory as they were; a full disk closes the file.
TEST_F(QuestionFileTest, AnyMixWithAnyCallFailingLeavesOldAndNewRecordsWhole) {
  // The records before the ones written, the ones after them, and more than a piece: a missing
  // file, one that ends inside record 4, one whose first empty slot lies in its second piece.
  const OldFile old_files[] = {
      {"empty", ""},
      {"ending inside record 4", ListWithBlank(3, 2) + Pattern(100, 3)},
      {"of 80 records", ListWithBlank(80, 70)},
  };
  const Mix mixes[] = {
      {"a record written", {{Op::Write, 2}}},
      {"a record read, then written", {{Op::Read, 2}, {Op::Write, 2}}},
      {"a record written twice", {{Op::Write, 2}, {Op::Write, 2}}},
      {"a search, then a record written", {{Op::Find, 1, 100}, {Op::Write, 2}}},
      {"records read, then the one before them written", {{Op::ReadRecords, 3, 4}, {Op::Write, 2}}},
      {"records read, then written back", {{Op::ReadRecords, 1, 5}, {Op::WriteRecords, 1, 5}}},
      {"more than a piece read, then written back",
       {{Op::ReadRecords, 1, QuestionFile::PieceRecords + 6},
        {Op::WriteRecords, 1, QuestionFile::PieceRecords + 6}}},
      {"records written, then read",
       {{Op::WriteRecords, 2, 3}, {Op::Read, 3}, {Op::ReadRecords, 2, 3}}},
      {"a record past the end", {{Op::Write, 6}}},
  };
  int runs = 0;
  for (const OldFile& old : old_files) {
    for (const Mix& mix : mixes) {
      for (const bool write_only : {false, true}) {
        const bool reads = std::any_of(mix.ops.begin(), mix.ops.end(), [](const Op& op) {
          return op.kind != Op::Write && op.kind != Op::WriteRecords;
        });
        if (write_only && reads) continue;
        SCOPED_TRACE(::testing::Message() << "a file " << old.name << ", " << mix.name
                                          << (write_only ? ", write-only" : ""));
        auto open = [&](FaultyFileSystem& faulty, QuestionFile& question_file) {
          Make(old.bytes);
          if (write_only) faulty.FailAt(Call::Open, 1, EACCES);
          question_file.Open();
        };
        std::string clean_bank = old.bytes;
        MixRun clean;
        {
          FaultyFileSystem faulty;
          QuestionFile question_file(faulty, path);
          open(faulty, question_file);
          clean = RunMix(question_file, faulty, mix.ops, clean_bank);
          ASSERT_EQ(clean.raised, std::nullopt);
        }
        for (const Fault& fault : FaultsFor(mix.ops, clean, old.bytes.size())) {
          SCOPED_TRACE(::testing::PrintToString(fault));
          ++runs;
          FaultyFileSystem faulty;
          QuestionFile question_file(faulty, path);
          open(faulty, question_file);
          if (fault.cut > 0) faulty.ShortAt(fault.call, fault.nth, fault.cut);
          const int failing = fault.cut > 0 ? fault.nth + 1 : fault.nth;
          if (fault.err == 0) faulty.ShortAt(fault.call, failing, 0);
          if (fault.err > 0) faulty.FailAt(fault.call, failing, *fault.err);
          std::string bank = old.bytes;
          const MixRun run = RunMix(question_file, faulty, mix.ops, bank);
          if (!fault.err) {
            EXPECT_EQ(run.raised, std::nullopt);
            EXPECT_TRUE(Holds(Contents(), clean_bank));
            continue;
          }
          // The op the failing call belongs to.
          const auto& calls = fault.call == Call::Pread ? clean.preads : clean.pwrites;
          const auto op = static_cast<std::size_t>(
              std::upper_bound(calls.begin(), calls.end(), fault.nth - 1) - calls.begin() - 1);
          ASSERT_EQ(run.stopped, op);
          if (fault.call == Call::Pread) {
            EXPECT_EQ(run.raised, ErrorForErrno(FileOp::Read, *fault.err));
            EXPECT_TRUE(question_file.IsOpen());
            EXPECT_TRUE(Holds(Contents(), bank));
            continue;
          }
          const ErrorCode code =
              *fault.err == 0 ? ErrorCode::DiskFull : ErrorForErrno(FileOp::Write, *fault.err);
          EXPECT_EQ(run.raised, code);
          EXPECT_EQ(question_file.IsOpen(), code != ErrorCode::DiskFull);
          // The records it wrote whole, and the file's length counts them; of the record it
          // stopped in, what it wrote stays only on a write-only file, inside the file's length.
          const std::string placed = BytesOf(WrittenBy(mix.ops[op], op));
          const std::size_t whole = fault.cut / RecordSize * RecordSize;
          const std::size_t start = static_cast<std::size_t>(mix.ops[op].first - 1) * RecordSize;
          const std::size_t length = whole > 0 ? std::max(bank.size(), start + whole) : bank.size();
          ModelWrite(bank, mix.ops[op].first,
                     std::string_view(placed).substr(0, write_only ? fault.cut : whole));
          bank.resize(length);
          EXPECT_TRUE(Holds(Contents(), bank));
        }
      }
    }
  }
  EXPECT_GT(runs, 500);  // the sweep found its calls
}

// ---- Closing -------------------------------------------------------------------------------

TEST_F(QuestionFileTest, ClosingAClosedFileDoesNothing) {
  file.Close();
  file.Open();
  file.Close();
  file.Close();
  EXPECT_EQ(fs.Calls(Call::Close), 2);  // the created file's and the open file's
}

TEST_F(QuestionFileTest, CloseFailuresAreHandedToTheMappingAndTheFileIsClosed) {
  Make("");
  for (const int err : PlainErrnos) {
    SCOPED_TRACE(strerrorname_np(err));
    FaultyFileSystem faulty;
    faulty.FailAt(Call::Close, 1, err);
    QuestionFile question_file(faulty, path);
    question_file.Open();
    EXPECT_EQ(Raised([&] { question_file.Close(); }), ErrorForErrno(FileOp::Close, err));
    EXPECT_FALSE(question_file.IsOpen());
    EXPECT_TRUE(faulty.open_fds().empty());
  }
}

TEST_F(QuestionFileTest, AFileLeftOpenIsClosedWhenTheHandleGoes) {
  {
    QuestionFile question_file(fs, path);
    question_file.Open();
    EXPECT_EQ(fs.open_fds().size(), 1u);
  }
  EXPECT_TRUE(fs.open_fds().empty());
}

// ---- Other programs at work on the file --------------------------------------------------

// Another open file of the bank (another program's) tries the exclusive lock without waiting:
// 0 when it got it (given back at once), else -errno.
int TryLockElsewhere(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int status = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : -errno;
  ::close(fd);
  return status;
}

TEST_F(QuestionFileTest, EachRecordCallHoldsTheLockForItselfAlone) {
  struct Case {
    const char* name;
    Call inside;  // a call made while the lock is held
    std::function<void(QuestionFile&)> call;
  };
  QuestionRecord record;
  const QuestionRecord other = RecordOf(Pattern(RecordSize, 9));
  std::vector<QuestionRecord> records(2);
  const Case cases[] = {
      {"Read", Call::Pread, [&](QuestionFile& f) { f.Read(2, record); }},
      {"ReadRecords", Call::Pread, [&](QuestionFile& f) { f.ReadRecords(1, records); }},
      {"Find", Call::Pread, [&](QuestionFile& f) { f.Find(1, 3, record, EmptySlot); }},
      {"Write", Call::Pwrite, [&](QuestionFile& f) { f.Write(2, other); }},
      {"WriteRecords", Call::Pwrite, [&](QuestionFile& f) { f.WriteRecords(1, records); }},
      {"WriteUnchanged", Call::Pwrite,
       [&](QuestionFile& f) {
         f.Read(2, record);
         EXPECT_TRUE(f.WriteUnchanged(2, other));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(Pattern(3 * RecordSize));
    FaultyFileSystem faulty;
    int inside = 1;
    faulty.BeforeCall(c.inside, 1, [&] { inside = TryLockElsewhere(path); });
    QuestionFile question_file(faulty, path);
    question_file.Open();
    c.call(question_file);
    EXPECT_EQ(inside, -EWOULDBLOCK) << "the lock was not held during the call";
    EXPECT_EQ(TryLockElsewhere(path), 0) << "the lock outlasted the call";
    question_file.Close();
  }
}

TEST_F(QuestionFileTest, AnotherProgramsLockIsWaitedForAFewSecondsThenPermissionDenied) {
  Make(Pattern(2 * RecordSize));
  const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  {
    // Given back while the read waits: the read goes on.
    FaultyFileSystem faulty;
    faulty.BeforeCall(Call::Flock, 3, [&] { ::flock(holder, LOCK_UN); });
    QuestionFile question_file(faulty, path);
    question_file.Open();
    QuestionRecord record;
    question_file.Read(2, record);
    EXPECT_EQ(BytesOf(record), Pattern(2 * RecordSize).substr(RecordSize));
    EXPECT_EQ(faulty.Calls(Call::Flock), 4);  // two refused, one granted, its unlock
  }
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  file.Open();
  EXPECT_EQ(Raised([&] { file.Write(1, RecordOf(ZeroRecord)); }), ErrorCode::PermissionDenied);
  EXPECT_EQ(fs.Calls(Call::Pwrite), 0);
  EXPECT_EQ(Contents(), Pattern(2 * RecordSize));
  ::close(holder);
}

TEST_F(QuestionFileTest, LockFailuresAreHandedToTheMappingAndAnInterruptedLockIsTriedAgain) {
  Make(Pattern(2 * RecordSize));
  for (const int err : {ENOLCK, EIO, EBADF, EINTR}) {
    for (const FileOp op : {FileOp::Read, FileOp::Write}) {
      SCOPED_TRACE(std::string(strerrorname_np(err)) + (op == FileOp::Read ? " read" : " write"));
      FaultyFileSystem faulty;
      faulty.FailAt(Call::Flock, 1, err);
      QuestionFile question_file(faulty, path);
      question_file.Open();
      QuestionRecord record = RecordOf(Pattern(RecordSize, 5));
      const std::optional<ErrorCode> raised = Raised([&] {
        if (op == FileOp::Read) {
          question_file.Read(1, record);
        } else {
          question_file.Write(2, record);
        }
      });
      if (err == EINTR) {
        EXPECT_EQ(raised, std::nullopt);
        EXPECT_EQ(faulty.Calls(Call::Flock), 3);  // the lock again, then its unlock
      } else {
        EXPECT_EQ(raised, ErrorForErrno(op, err));
        EXPECT_EQ(faulty.Calls(Call::Pread) + faulty.Calls(Call::Pwrite), 0);
      }
    }
  }
  EXPECT_EQ(Contents(), Pattern(RecordSize) + Pattern(RecordSize, 5));
}

TEST_F(QuestionFileTest, AWriteGoesOnlyIntoTheFileThePathStillNames) {
  struct Case {
    const char* name;
    std::function<void(FaultyFileSystem&)> meanwhile;  // after the open
    std::optional<ErrorCode> raised;
    bool replaced;  // the path names another file at the end
  };
  const std::string old = Pattern(2 * RecordSize);
  const std::string other = Pattern(2 * RecordSize, 3);
  const Case cases[] = {
      {"unchanged", [](FaultyFileSystem&) {}, std::nullopt, false},
      {"another file renamed over it",
       [&](FaultyFileSystem&) {
         dir.Write("NEW", other);
         std::filesystem::rename(dir / "NEW", path);
       },
       ErrorCode::PermissionDenied, true},
      {"removed", [&](FaultyFileSystem&) { std::filesystem::remove(path); },
       ErrorCode::PermissionDenied, false},
      {"the look failing", [](FaultyFileSystem& f) { f.FailAt(Call::Stat, 2, EIO); },
       ErrorForErrno(FileOp::Write, EIO), false},
  };
  for (const bool together : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (together ? ", WriteRecords" : ", WriteUnchanged"));
      Make(old);
      FaultyFileSystem faulty;
      QuestionFile question_file(faulty, path);
      question_file.Open();
      QuestionRecord record;
      question_file.Read(1, record);
      c.meanwhile(faulty);
      const QuestionRecord changed = RecordOf(Pattern(RecordSize, 7));
      EXPECT_EQ(Raised([&] {
                  if (together) {
                    question_file.WriteRecords(1, std::span(&changed, 1));
                  } else {
                    EXPECT_TRUE(question_file.WriteUnchanged(1, changed));
                  }
                }),
                c.raised);
      question_file.Close();
      if (!c.raised) {
        EXPECT_EQ(Contents(), BytesOf(changed) + old.substr(RecordSize));
      } else if (c.replaced) {
        EXPECT_EQ(Contents(), other);
      }
      EXPECT_EQ(faulty.Calls(Call::Pwrite), c.raised ? 0 : 1);
    }
  }
}

TEST_F(QuestionFileTest, WriteUnchangedWritesOnlyOverTheRecordAsItWasLastReadOrWritten) {
  enum class Got { Read, Found, Written };
  struct Case {
    const char* name;
    Got got;               // how record 2 came to this handle last
    std::int32_t changed;  // the record another program changes then, 0 for none
    bool written;
  };
  const Case cases[] = {
      {"read, unchanged", Got::Read, 0, true},
      {"read, then changed", Got::Read, 2, false},
      {"read, another record changed", Got::Read, 3, true},
      {"found empty, then filled", Got::Found, 2, false},
      {"found empty, unchanged", Got::Found, 0, true},
      {"written, unchanged", Got::Written, 0, true},
      {"written, then changed", Got::Written, 2, false},
  };
  const QuestionRecord mine = RecordOf(Pattern(RecordSize, 11));
  const QuestionRecord theirs = RecordOf(Pattern(RecordSize, 13));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string old = ListWithBlank(3, 2);
    Make(old);
    file.Open();
    QuestionRecord record;
    if (c.got == Got::Read) file.Read(2, record);
    if (c.got == Got::Found) {
      EXPECT_EQ(file.Find(1, 3, record, EmptySlot), 2);
    }
    if (c.got == Got::Written) {
      file.Read(2, record);
      ASSERT_TRUE(file.WriteUnchanged(2, theirs));
    }
    std::string now = Contents();
    if (c.changed > 0) {
      now.replace(static_cast<std::size_t>(c.changed - 1) * RecordSize, RecordSize,
                  Pattern(RecordSize, 17));
      Make(now);  // in place: the same file
    }
    EXPECT_EQ(file.WriteUnchanged(2, mine), c.written);
    file.Close();
    if (c.written) now.replace(RecordSize, RecordSize, BytesOf(mine));
    EXPECT_EQ(Contents(), now);
  }
}

}  // namespace
}  // namespace bankedit
