#include "bankedit/question_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bankedit/errors.h"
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
  std::copy_n(bytes.begin(), kRecordSize, record.bytes().begin());
  return record;
}

std::string BytesOf(const QuestionRecord& record) {
  return std::string(record.bytes().begin(), record.bytes().end());
}

const std::string kZeroRecord(kRecordSize, '\0');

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

TEST_F(QuestionFileTest, OnlyARegularFileIsAccepted) {
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
      // Opening a FIFO with no writer would wait for ever without O_NONBLOCK.
      {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
      {"device", [](const std::string& p) { std::filesystem::create_symlink("/dev/null", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    c.make(path);
    EXPECT_EQ(Raised([&] { file.Open(); }), ErrorCode::PathFileAccessError);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(fs.open_fds().empty());
  }
}

TEST_F(QuestionFileTest, RefusedAccessFallsBackToWriteOnlyThenReadOnly) {
  // Each errno is what one open attempt meets, in order; 0 lets the attempt through.
  struct Case {
    std::vector<int> attempts;
    std::optional<ErrorCode> error;
    int access = O_RDWR;  // when opened
  };
  const Case cases[] = {
      {{EACCES, 0}, std::nullopt, O_WRONLY},
      {{EACCES, EACCES, 0}, std::nullopt, O_RDONLY},
      {{EROFS, EROFS, 0}, std::nullopt, O_RDONLY},
      {{ETXTBSY, ETXTBSY, 0}, std::nullopt, O_RDONLY},
      {{EPERM, EBUSY, 0}, std::nullopt, O_RDONLY},
      {{EACCES, EACCES, EACCES}, ErrorCode::PathFileAccessError},
      {{EPERM, EPERM, EPERM}, ErrorCode::PathFileAccessError},
      // A lock or sharing refusal met on any attempt is what the report names.
      {{EAGAIN, EAGAIN, EAGAIN}, ErrorCode::PermissionDenied},
      {{EBUSY, EACCES, EACCES}, ErrorCode::PermissionDenied},
      {{EACCES, EACCES, EAGAIN}, ErrorCode::PermissionDenied},
      // Anything else ends the attempts at once.
      {{EACCES, EIO}, ErrorCode::DeviceIoError},
      {{EIO}, ErrorCode::DeviceIoError},
      {{EMFILE}, ErrorCode::TooManyFiles},
      {{ENFILE}, ErrorCode::TooManyFiles},
      {{ENOMEM}, ErrorCode::OutOfMemory},
      {{ENOTDIR}, ErrorCode::PathNotFound},
      {{ENXIO}, ErrorCode::DeviceUnavailable},
      {{ENODEV}, ErrorCode::DeviceUnavailable},
      {{ENOMEDIUM}, ErrorCode::DiskNotReady},
      {{EMEDIUMTYPE}, ErrorCode::DiskMediaError},
      {{EISDIR}, ErrorCode::PathFileAccessError},
      {{ELOOP}, ErrorCode::PathFileAccessError},
  };
  Make(Pattern(303));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.attempts));
    FaultyFileSystem faulty;
    for (std::size_t i = 0; i < c.attempts.size(); ++i) {
      if (c.attempts[i] != 0) faulty.FailAt(Call::Open, static_cast<int>(i + 1), c.attempts[i]);
    }
    QuestionFile question_file(faulty, path);
    EXPECT_EQ(Raised([&] { question_file.Open(); }), c.error);
    EXPECT_EQ(faulty.opens().size(), c.attempts.size());
    EXPECT_EQ(question_file.IsOpen(), !c.error.has_value());
    if (!c.error) {
      EXPECT_EQ(faulty.opens().back().first & O_ACCMODE, c.access);
    }
  }
}

TEST_F(QuestionFileTest, CreateFailuresAreReported) {
  struct Case {
    int err;
    ErrorCode error;
  };
  const Case cases[] = {
      {ENOENT, ErrorCode::PathNotFound},       {ENOTDIR, ErrorCode::PathNotFound},
      {ENOSPC, ErrorCode::TooManyFiles},       {EDQUOT, ErrorCode::TooManyFiles},
      {EMLINK, ErrorCode::TooManyFiles},       {EMFILE, ErrorCode::TooManyFiles},
      {ENOMEM, ErrorCode::OutOfMemory},        {EACCES, ErrorCode::PathFileAccessError},
      {EPERM, ErrorCode::PathFileAccessError}, {EROFS, ErrorCode::PermissionDenied},
      {EIO, ErrorCode::DeviceIoError},         {ENOMEDIUM, ErrorCode::DiskNotReady},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strerrorname_np(c.err));
    FaultyFileSystem faulty;
    faulty.FailAt(Call::Open, 2, c.err);  // the first open finds no file, the second creates
    QuestionFile question_file(faulty, path);
    EXPECT_EQ(Raised([&] { question_file.Open(); }), c.error);
    EXPECT_FALSE(question_file.IsOpen());
    EXPECT_FALSE(Exists());
  }
}

TEST_F(QuestionFileTest, AFailedLookAtTheOpenFileClosesIt) {
  Make("");
  fs.FailAt(Call::Fstat, 1, EIO);
  EXPECT_EQ(Raised([&] { file.Open(); }), ErrorCode::DeviceIoError);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(fs.open_fds().empty());
}

// ---- Record numbers ------------------------------------------------------------------------

TEST_F(QuestionFileTest, RecordNumbersOutOfRangeAreRefusedBeforeAnyAccess) {
  Make(Pattern(606));
  file.Open();
  for (const std::int32_t n : {0, -1, kMaxRecordNumber + 1, INT32_MIN, INT32_MAX}) {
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
      {706, 3, 100}, {706, 4, 0},   {706, kMaxRecordNumber, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.file_size << " bytes, record " << c.n);
    const std::string contents = Pattern(c.file_size);
    Make(contents);
    QuestionRecord record = RecordOf(Pattern(303, 9));
    file.Open();
    file.Read(c.n, record);
    file.Close();
    const std::size_t start = static_cast<std::size_t>(c.n - 1) * kRecordSize;
    const std::string expected = (c.from_file ? contents.substr(start, c.from_file) : "") +
                                 std::string(kRecordSize - c.from_file, '\0');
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

TEST_F(QuestionFileTest, ReadFailuresAreReported) {
  struct Case {
    int err;
    ErrorCode error;
  };
  const Case cases[] = {
      {EIO, ErrorCode::DeviceIoError},          {EAGAIN, ErrorCode::PermissionDenied},
      {EBUSY, ErrorCode::PermissionDenied},     {EBADF, ErrorCode::PathFileAccessError},
      {EINVAL, ErrorCode::PathFileAccessError}, {ENXIO, ErrorCode::DeviceUnavailable},
      {ENODEV, ErrorCode::DeviceUnavailable},   {ENOMEDIUM, ErrorCode::DiskNotReady},
      {EMEDIUMTYPE, ErrorCode::DiskMediaError},
  };
  Make(Pattern(606));
  for (const Case& c : cases) {
    SCOPED_TRACE(strerrorname_np(c.err));
    FaultyFileSystem faulty;
    faulty.FailAt(Call::Pread, 2, c.err);  // fails after a part of the record has arrived
    faulty.ShortAt(Call::Pread, 1, 50);
    QuestionFile question_file(faulty, path);
    QuestionRecord record;
    question_file.Open();
    EXPECT_EQ(Raised([&] { question_file.Read(1, record); }), c.error);
  }
}

TEST_F(QuestionFileTest, AReadOnlyFileReadsButRefusesTheFirstWrite) {
  Make(Pattern(909));
  fs.FailAt(Call::Open, 1, EACCES);
  fs.FailAt(Call::Open, 2, EACCES);
  file.Open();
  QuestionRecord record;
  for (std::int32_t n = 1; n <= 3; ++n) {
    file.Read(n, record);
    EXPECT_EQ(BytesOf(record), Pattern(909).substr((n - 1) * kRecordSize, kRecordSize));
  }
  EXPECT_EQ(Raised([&] { file.Write(1, record); }), ErrorCode::PathFileAccessError);
  EXPECT_EQ(Contents(), Pattern(909));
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

// ---- Writing -------------------------------------------------------------------------------

TEST_F(QuestionFileTest, WritingPastTheEndFillsTheGapWithZeros) {
  file.Open();
  const QuestionRecord written = RecordOf(Pattern(303, 3));
  file.Write(5, written);
  QuestionRecord record;
  for (std::int32_t n = 1; n <= 4; ++n) {
    file.Read(n, record);
    EXPECT_EQ(BytesOf(record), kZeroRecord) << "record " << n;
  }
  file.Read(5, record);
  EXPECT_EQ(record, written);
  file.Close();
  EXPECT_EQ(Contents(), std::string(4 * kRecordSize, '\0') + Pattern(303, 3));
}

TEST_F(QuestionFileTest, WritingARecordChangesOnlyItsBytes) {
  const std::string list = Pattern(BlankListSize * kRecordSize);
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

TEST_F(QuestionFileTest, WriteFailuresAreReported) {
  struct Case {
    Call call;
    int nth;
    int err;
    ErrorCode error;
  };
  const Case cases[] = {
      {Call::Pwrite, 1, EIO, ErrorCode::DeviceFault},
      {Call::Pwrite, 1, EROFS, ErrorCode::PermissionDenied},
      {Call::Pwrite, 1, EAGAIN, ErrorCode::PermissionDenied},
      {Call::Pwrite, 1, EDEADLK, ErrorCode::PermissionDenied},
      {Call::Pwrite, 1, EBADF, ErrorCode::PathFileAccessError},
      {Call::Pwrite, 1, EINVAL, ErrorCode::PathFileAccessError},
      {Call::Pwrite, 1, ENXIO, ErrorCode::DeviceUnavailable},
      {Call::Pwrite, 1, ENOMEDIUM, ErrorCode::DiskNotReady},
      {Call::Pwrite, 1, EMEDIUMTYPE, ErrorCode::DiskMediaError},
      {Call::Fstat, 2, EIO, ErrorCode::DeviceFault},  // the length taken before writing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strerrorname_np(c.err));
    Make(Pattern(606));
    FaultyFileSystem faulty;
    faulty.FailAt(c.call, c.nth, c.err);
    QuestionFile question_file(faulty, path);
    question_file.Open();
    EXPECT_EQ(Raised([&] { question_file.Write(1, RecordOf(Pattern(303, 4))); }), c.error);
    EXPECT_EQ(faulty.Calls(Call::Ftruncate), 0) << "only a full disk cuts the file back";
  }
}

TEST_F(QuestionFileTest, AFullDiskLeavesNoTornRecordAndClosesTheFile) {
  struct Case {
    const char* name;
    std::size_t old_size;
    std::int32_t n;
    std::optional<std::size_t> short_write;  // the first pwrite moves only this much
    int err;                                 // then the next pwrite fails; 0: returns 0
    std::size_t new_bytes;                   // of the record that stay in the file
  };
  const Case cases[] = {
      {"first record, part written", 0, 1, 100, ENOSPC, 0},
      {"appended, nothing written", 606, 3, std::nullopt, ENOSPC, 0},
      {"beyond the end", 303, 5, 100, EDQUOT, 0},
      {"file size limit", 303, 2, 200, EFBIG, 0},
      {"no progress", 0, 1, 0, 0, 0},
      // Bytes written inside the old length stay: only what the write added is taken back.
      {"in place", 606, 1, 100, ENOSPC, 100},
      {"across the end", 400, 2, 50, ENOSPC, 50},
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
    std::string expected = before;
    if (c.new_bytes > 0) {
      expected.replace((c.n - 1) * kRecordSize, c.new_bytes, record.substr(0, c.new_bytes));
    }
    EXPECT_EQ(Contents(), expected);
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

// ---- Closing -------------------------------------------------------------------------------

TEST_F(QuestionFileTest, ClosingAClosedFileDoesNothing) {
  file.Close();
  file.Open();
  file.Close();
  file.Close();
  EXPECT_EQ(fs.Calls(Call::Close), 2);  // the created file's and the open file's
}

TEST_F(QuestionFileTest, CloseFailuresAreReportedAndTheFileIsClosed) {
  struct Case {
    int err;
    ErrorCode error;
  };
  const Case cases[] = {
      {EIO, ErrorCode::DeviceFault},           {EAGAIN, ErrorCode::PermissionDenied},
      {EBUSY, ErrorCode::PermissionDenied},    {ENOSPC, ErrorCode::PathFileAccessError},
      {EBADF, ErrorCode::PathFileAccessError}, {ENOMEDIUM, ErrorCode::DiskNotReady},
  };
  Make("");
  for (const Case& c : cases) {
    SCOPED_TRACE(strerrorname_np(c.err));
    FaultyFileSystem faulty;
    faulty.FailAt(Call::Close, 1, c.err);
    QuestionFile question_file(faulty, path);
    question_file.Open();
    EXPECT_EQ(Raised([&] { question_file.Close(); }), c.error);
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

}  // namespace
}  // namespace bankedit
