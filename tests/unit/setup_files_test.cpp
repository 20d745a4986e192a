#include "doorsetup/setup_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "doorsetup/setup_errors.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace doorsetup {
namespace {

namespace fs = std::filesystem;
using common::ReplaceStep;
using testkit::Call;
using testkit::FaultyFileSystem;
using testkit::InTempDir;

// Every name in the current directory, sorted: shows a file left behind as well as one missing.
std::vector<std::string> Entries() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

mode_t PermissionsOf(const char* name) {
  struct stat info {};
  if (::stat(name, &info) != 0) throw std::runtime_error(std::string("stat ") + name);
  return info.st_mode & 07777;
}

// Sets the umask while it lives.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

SetupAnswers AllAnswers(const std::string& text) {
  SetupAnswers a;
  a.config.fill(text);
  return a;
}

IoResult CodeOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const RunErrorRaised& error) {
    return error.code;
  }
  return 0;
}

// ---- The buffer: 128-byte blocks, a shorter last one at closing, never a write for a line end.

TEST(SetupTextFileBlocks, TheBytesReachTheFileSystemIn128ByteBlocks) {
  struct Case {
    std::vector<std::size_t> lines;  // text lengths; each line adds CR LF
    std::vector<std::size_t> writes;
  };
  const Case cases[] = {
      {{298}, {128, 128, 44}},          // a 300-byte file
      {{100, 98, 96}, {128, 128, 44}},  // the same 300 bytes in three lines
      {{126}, {128}},                   // exactly one block: written at closing
      {{127}, {128, 1}},                // the 129th byte first writes the full block
      {{0}, {2}},                       // an empty line
      {{62, 62}, {128}},                // a line end that fills the buffer does not write it
      {{}, {}},                         // nothing to write: no write request at all
  };
  for (const Case& c : cases) {
    InTempDir dir;
    FaultyFileSystem files;
    SetupTextFile file(files);
    std::string expected;
    ASSERT_EQ(file.CreateTextFile(ConfigFileName), 0);
    for (const std::size_t length : c.lines) {
      const std::string text(length, 'x');
      ASSERT_EQ(file.WriteTextLine(text), 0);
      expected += text + "\r\n";
    }
    const std::size_t before_close = files.write_sizes().size();
    EXPECT_EQ(before_close, c.writes.empty() ? 0 : c.writes.size() - 1)
        << "only full blocks are written before closing";
    ASSERT_EQ(file.CloseTextFile(), 0);
    EXPECT_EQ(files.write_sizes(), c.writes) << expected.size() << " bytes";
    EXPECT_EQ(dir.dir().Read(ConfigFileName), expected);
  }
}

// ---- The bytes of both files.

TEST(SetupFilesContent, BoardFileHoldsTheKeywordAndCrLf) {
  const std::pair<const char*, std::size_t> keywords[] = {
      {"SPITFIRE", 10}, {"GAP", 5}, {"PCB", 5}, {"QBBS", 6}};
  for (const auto& [keyword, size] : keywords) {
    InTempDir dir;
    dir.dir().Write(BoardFileName, "AN OLDER AND LONGER KEYWORD\r\n");
    SetupTextFile file(common::PosixFileSystem());
    WriteBoardFile(file, keyword);
    EXPECT_EQ(dir.dir().Read(BoardFileName), std::string(keyword) + "\r\n");
    EXPECT_EQ(fs::file_size(BoardFileName), size);
    EXPECT_EQ(Entries(), std::vector<std::string>{"board.txt"});
  }
}

TEST(SetupFilesContent, ConfigFileHoldsTheNineAnswersInOrder) {
  SetupAnswers typed;
  typed.config = {"  The Board  ",
                  "aNNa",
                  "",
                  "C:\\WC\\CALLINFO.BBS",
                  std::string(126, 'c'),
                  "\xB0\xDB\xFF",
                  "NO",
                  "u",
                  " 10"};
  struct Case {
    const char* what;
    SetupAnswers answers;
    std::string bytes;
  };
  const Case cases[] = {
      {"all answers empty", AllAnswers(""), std::string("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n")},
      {"126-character answers", AllAnswers(std::string(126, 'W')),
       [] {
         std::string all;
         for (int i = 0; i < 9; ++i) all += std::string(126, 'W') + "\r\n";
         return all;
       }()},
      {"blanks and case kept, in order", typed,
       "  The Board  \r\naNNa\r\n\r\nC:\\WC\\CALLINFO.BBS\r\n" + std::string(126, 'c') +
           "\r\n\xB0\xDB\xFF\r\nNO\r\nu\r\n 10\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InTempDir dir;
    dir.dir().Write(ConfigFileName, std::string(3000, 'o'));  // older and longer
    SetupTextFile file(common::PosixFileSystem());
    WriteConfigFile(file, c.answers);
    EXPECT_EQ(dir.dir().Read(ConfigFileName), c.bytes);
    EXPECT_EQ(Entries(), std::vector<std::string>{"Trivia.cfg"});
  }
  EXPECT_EQ(cases[0].bytes.size(), 18u);
  EXPECT_EQ(cases[1].bytes.size(), 9u * 128u);
}

TEST(SetupFilesContent, OneFileObjectServesBoardTxtThenTriviaCfg) {
  InTempDir dir;
  SetupTextFile file(common::PosixFileSystem());
  WriteBoardFile(file, "PCB");
  WriteConfigFile(file, AllAnswers("a"));
  EXPECT_EQ(dir.dir().Read(BoardFileName), "PCB\r\n");
  EXPECT_EQ(dir.dir().Read(ConfigFileName), "a\r\na\r\na\r\na\r\na\r\na\r\na\r\na\r\na\r\n");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Trivia.cfg", "board.txt"}));
}

// The old file is replaced only at the close: until then it is whole and the new one has no name,
// so that a run killed meanwhile leaves nothing beside it.
TEST(SetupFilesContent, TheOldFileStaysUntilTheNewOneIsClosed) {
  InTempDir dir;
  dir.dir().Write(ConfigFileName, "OLD\r\n");
  SetupTextFile file(common::PosixFileSystem());
  ASSERT_EQ(file.CreateTextFile(ConfigFileName), 0);
  ASSERT_EQ(file.WriteTextLine(std::string(200, 'n')), 0);
  EXPECT_TRUE(file.temporary_name().empty());
  EXPECT_EQ(Entries(), std::vector<std::string>{"Trivia.cfg"});
  EXPECT_EQ(dir.dir().Read(ConfigFileName), "OLD\r\n");
  ASSERT_EQ(file.CloseTextFile(), 0);
  EXPECT_EQ(dir.dir().Read(ConfigFileName), std::string(200, 'n') + "\r\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"Trivia.cfg"});
  EXPECT_TRUE(file.temporary_name().empty());
}

TEST(SetupFilesContent, ANameTakenByAnotherFileIsPassedOver) {
  InTempDir dir;
  FaultyFileSystem files;
  files.FailAt(Call::Linkat, 1, EEXIST);
  SetupTextFile file(files);
  WriteBoardFile(file, "GAP");
  EXPECT_EQ(files.Calls(Call::Linkat), 2);  // two names tried
  EXPECT_EQ(dir.dir().Read(BoardFileName), "GAP\r\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"board.txt"});
}

// ---- Permission bits: a new file's are 0666 less the umask, an old file's are kept.

TEST(SetupFilesPermissions, ANewFileGetsOrdinaryAttributes) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}, mode_t{0}}) {
    InTempDir dir;
    const Umask umask(mask);
    FaultyFileSystem files;
    SetupTextFile file(files);
    WriteBoardFile(file, "QBBS");
    EXPECT_EQ(PermissionsOf(BoardFileName), 0666 & ~mask) << std::oct << mask;
    ASSERT_EQ(files.opens().size(), 2u);  // the new file, then its directory to sync the rename
    EXPECT_EQ(files.opens()[0].second, 0666u);
    EXPECT_EQ(files.opens()[0].first & O_TMPFILE, O_TMPFILE);
    EXPECT_TRUE(files.opens()[1].first & O_DIRECTORY);
    EXPECT_EQ(files.Calls(Call::Fchmod), 0);
  }
}

TEST(SetupFilesPermissions, AnExistingFileKeepsItsPermissionBits) {
  for (const mode_t bits : {mode_t{0600}, mode_t{0640}, mode_t{0604}, mode_t{0755}, mode_t{0200}}) {
    InTempDir dir;
    const Umask umask(022);
    dir.dir().Write(ConfigFileName, "old\r\n");
    ASSERT_EQ(::chmod(ConfigFileName, bits), 0);
    SetupTextFile file(common::PosixFileSystem());
    WriteConfigFile(file, AllAnswers(""));
    EXPECT_EQ(PermissionsOf(ConfigFileName), bits) << std::oct << bits;
    EXPECT_EQ(fs::file_size(ConfigFileName), 18u);
  }
}

// The owner too; where the process may not give it, the file is rewritten in place and so keeps it.
TEST(SetupFilesPermissions, AnExistingFileKeepsItsOwnerWherePossible) {
  InTempDir dir;
  dir.dir().Write(BoardFileName, "GAP\r\n");
  const bool root = ::geteuid() == 0;
  const uid_t owner = root ? 4321 : ::geteuid();
  const gid_t group = root ? 4322 : ::getegid();
  ASSERT_EQ(::chown(BoardFileName, owner, group), 0);
  ASSERT_EQ(::chmod(BoardFileName, 06644), 0);
  for (const int refusal : {0, EPERM}) {
    FaultyFileSystem files;
    if (refusal) files.FailAt(Call::Fchown, 1, refusal);
    SetupTextFile file(files);
    WriteBoardFile(file, "PCB");
    EXPECT_EQ(files.owners(), (std::vector<std::pair<uid_t, gid_t>>{{owner, group}}));
    EXPECT_EQ(dir.dir().Read(BoardFileName), "PCB\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(BoardFileName, &info), 0);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, group);
    EXPECT_EQ(info.st_mode & 07777, 06644u) << "set-id bits kept after the owner is given";
  }
}

// ---- Names that cannot be written: refused with 5 at creation, nothing changed, never waited on.

TEST(SetupFilesRefusals, ANameThatIsNotAWritableRegularFileIsAccessDenied) {
  struct Case {
    const char* what;
    void (*make)(const testkit::TempDir&);
    int opens_of_the_name;  // the existing name is opened only to test that it can be written
  };
  const Case cases[] = {
      {"a directory", [](const testkit::TempDir& d) { fs::create_directory(d / ConfigFileName); },
       0},
      {"a FIFO",
       [](const testkit::TempDir& d) {
         ASSERT_EQ(::mkfifo((d / ConfigFileName).c_str(), 0666), 0);
       },
       0},
      {"a socket", [](const testkit::TempDir& d) { testkit::MakeSocket(d / ConfigFileName); }, 0},
      {"a link to a device",
       [](const testkit::TempDir& d) { fs::create_symlink("/dev/null", d / ConfigFileName); }, 0},
      {"a file without write permission",
       [](const testkit::TempDir& d) {
         d.Write(ConfigFileName, "old\r\n");
         fs::permissions(d / ConfigFileName, fs::perms::owner_read | fs::perms::group_read);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InTempDir dir;
    c.make(dir.dir());
    const auto before = Entries();
    FaultyFileSystem files;
    SetupTextFile file(files);
    EXPECT_EQ(CodeOf([&] { WriteConfigFile(file, AllAnswers("new")); }), 5);
    EXPECT_EQ(files.Calls(Call::Open), c.opens_of_the_name);
    EXPECT_EQ(Entries(), before);
    if (fs::is_regular_file(ConfigFileName)) {
      EXPECT_EQ(dir.dir().Read(ConfigFileName), "old\r\n");
    }
  }
}

// A file that this user may not write, a read-only mount, an immutable file: the refusal comes
// from opening the old file for writing (through the seam, since root passes permission bits).
TEST(SetupFilesRefusals, ARefusedOpenOfTheOldFileIsAccessDenied) {
  for (const int err : {EACCES, EPERM, EROFS, ETXTBSY}) {
    SCOPED_TRACE(strerrorname_np(err));
    InTempDir dir;
    dir.dir().Write(ConfigFileName, "old\r\n");
    FaultyFileSystem files;
    files.FailAt(Call::Open, 1, err);
    SetupTextFile file(files);
    EXPECT_EQ(file.CreateTextFile(ConfigFileName), 5);
    EXPECT_EQ(files.Calls(Call::Open), 1) << "no new file is created";
    ASSERT_FALSE(files.opens().empty());
    EXPECT_FALSE(files.opens()[0].first & (O_TRUNC | O_CREAT));
    EXPECT_TRUE(files.opens()[0].first & O_NONBLOCK);
    EXPECT_EQ(dir.dir().Read(ConfigFileName), "old\r\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"Trivia.cfg"});
  }
}

TEST(SetupFilesRefusals, WithNoFileCreatedALineOrACloseIsFileNotOpen) {
  InTempDir dir;
  SetupTextFile file(common::PosixFileSystem());
  EXPECT_EQ(file.WriteTextLine("x"), FileNotOpen);
  EXPECT_EQ(file.CloseTextFile(), FileNotOpen);
  EXPECT_TRUE(Entries().empty());
}

// ---- Every step failing through the seam: its number, the old file as it was, no new file left.

struct StepFault {
  Call call;
  int nth;
  int err;  // 0: the write stores only `stored` bytes
  std::size_t stored;
  IoResult expected;
};

void Inject(FaultyFileSystem& files, const StepFault& fault) {
  if (fault.err != 0) {
    files.FailAt(fault.call, fault.nth, fault.err);
  } else {
    files.ShortAt(Call::Write, fault.nth, fault.stored);
  }
}

std::string Describe(const StepFault& fault) {
  return std::string(testkit::CallNames[static_cast<int>(fault.call)]) + " #" +
         std::to_string(fault.nth) + " " +
         (fault.err ? strerrorname_np(fault.err) : "short " + std::to_string(fault.stored));
}

// Nine lines of 40 characters: 378 bytes, written as 128 and 128 by the lines, 122 at closing.
const SetupAnswers LongAnswers = AllAnswers(std::string(40, 'a'));
const std::string LongBytes = [] {
  std::string bytes;
  for (int line = 0; line < 9; ++line) bytes += std::string(40, 'a') + "\r\n";
  return bytes;
}();

TEST(SetupFilesFailures, EachFailingStepLeavesTheOldFileAsItWas) {
  // With an old file the calls are: Stat, Open #1 (the old file, to test writing), Fstat, Open #2
  // (the new file), Fchown, Fchmod, Flistxattr, Close #1, Write #1 to #3, Fsync, Linkat, Close #2,
  // Rename.
  const StepFault faults[] = {
      {Call::Stat, 1, EIO, 0, 161},     {Call::Stat, 1, EACCES, 0, 5},
      {Call::Stat, 1, ENOTDIR, 0, 3},   {Call::Open, 1, EMFILE, 0, 4},
      {Call::Open, 1, ENXIO, 0, 151},   {Call::Fstat, 1, EIO, 0, 161},
      {Call::Open, 2, ENOSPC, 0, 5},    {Call::Open, 2, EROFS, 0, 5},
      {Call::Open, 2, ENOENT, 0, 3},    {Call::Open, 2, ENFILE, 0, 4},
      {Call::Linkat, 1, ENOSPC, 0, 5},  {Call::Write, 1, EIO, 0, 160},
      {Call::Write, 2, ENOSPC, 0, 101}, {Call::Write, 3, EDQUOT, 0, 101},
      {Call::Write, 3, EROFS, 0, 150},  {Call::Write, 1, ENOMEDIUM, 0, 152},
      {Call::Write, 1, 0, 100, 101},    {Call::Write, 3, 0, 0, 101},
      {Call::Fsync, 1, EIO, 0, 160},    {Call::Fsync, 1, ENOSPC, 0, 101},
      {Call::Close, 2, EIO, 0, 160},    {Call::Close, 2, EDQUOT, 0, 101},
      {Call::Rename, 1, EIO, 0, 160},   {Call::Rename, 1, EACCES, 0, 5},
      {Call::Rename, 1, EBUSY, 0, 5},
  };
  for (const StepFault& fault : faults) {
    SCOPED_TRACE(Describe(fault));
    InTempDir dir;
    dir.dir().Write(ConfigFileName, "OLD CONTENT\r\n");
    ASSERT_EQ(::chmod(ConfigFileName, 0640), 0);
    FaultyFileSystem files;
    Inject(files, fault);
    SetupTextFile file(files);
    EXPECT_EQ(CodeOf([&] { WriteConfigFile(file, LongAnswers); }), fault.expected);
    EXPECT_EQ(files.Calls(fault.call), fault.nth) << "the run stops at the failing step";
    EXPECT_EQ(dir.dir().Read(ConfigFileName), "OLD CONTENT\r\n");
    EXPECT_EQ(PermissionsOf(ConfigFileName), 0640u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"Trivia.cfg"});
    EXPECT_TRUE(files.open_fds().empty());
    EXPECT_TRUE(file.temporary_name().empty());
  }
}

TEST(SetupFilesFailures, EachFailingStepLeavesNoNewFile) {
  // With no old file: Stat (not found), Open (the new file), Write #1 to #3, Fsync, Close, Rename.
  const StepFault faults[] = {
      {Call::Open, 1, ENOSPC, 0, 5},   {Call::Open, 1, ENOENT, 0, 3},
      {Call::Write, 2, EIO, 0, 160},   {Call::Write, 3, 0, 5, 101},
      {Call::Fsync, 1, EROFS, 0, 150}, {Call::Close, 1, EIO, 0, 160},
      {Call::Rename, 1, ENOSPC, 0, 5}, {Call::Rename, 1, EXDEV, 0, 17},
  };
  for (const StepFault& fault : faults) {
    SCOPED_TRACE(Describe(fault));
    InTempDir dir;
    FaultyFileSystem files;
    Inject(files, fault);
    SetupTextFile file(files);
    EXPECT_EQ(CodeOf([&] { WriteConfigFile(file, LongAnswers); }), fault.expected);
    EXPECT_TRUE(Entries().empty());
    EXPECT_TRUE(files.open_fds().empty());
  }
}

TEST(SetupFilesFailures, TheReportNamesTheCallerAndTheObjectServesTheNextFile) {
  InTempDir dir;
  FaultyFileSystem files;
  files.FailAt(Call::Write, 1, ENOSPC);
  SetupTextFile file(files);
  int line = 0;
  try {
    line = __LINE__ + 1;
    WriteBoardFile(file, "SPITFIRE");
    ADD_FAILURE() << "no error raised";
  } catch (const RunErrorRaised& error) {
    EXPECT_EQ(error.code, 101);
    EXPECT_EQ(error.where.line(), static_cast<unsigned>(line));
  }
  EXPECT_EQ(file.WriteTextLine("more"), FileNotOpen) << "a failed file is closed and gone";
  WriteBoardFile(file, "SPITFIRE");
  EXPECT_EQ(dir.dir().Read(BoardFileName), "SPITFIRE\r\n");
}

TEST(SetupFilesFailures, ARemovalThatFailsDoesNotHideTheStepsNumber) {
  InTempDir dir;
  FaultyFileSystem files;
  files.FailAt(Call::Rename, 1, EIO);
  files.FailAt(Call::Unlink, 1, EIO);
  SetupTextFile file(files);
  EXPECT_EQ(CodeOf([&] { WriteBoardFile(file, "GAP"); }), 160);
  EXPECT_EQ(files.Calls(Call::Unlink), 1);
  EXPECT_FALSE(fs::exists(BoardFileName));
}

TEST(SetupFilesFailures, AFileGivenUpUnclosedIsRemovedAndTheOldOneKept) {
  InTempDir dir;
  dir.dir().Write(BoardFileName, "PCB\r\n");
  FaultyFileSystem files;
  {
    SetupTextFile file(files);
    ASSERT_EQ(file.CreateTextFile(BoardFileName), 0);
    ASSERT_EQ(file.WriteTextLine(std::string(300, 'q')), 0);
    EXPECT_EQ(Entries().size(), 1u);
  }
  EXPECT_EQ(dir.dir().Read(BoardFileName), "PCB\r\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"board.txt"});
  EXPECT_TRUE(files.open_fds().empty());
}

// ---- Rewriting in place: what a new file could not keep, or where no new file may be made.

// The directory refusing a new file: open 2 (the new file) and open 4 (the backup, after the old
// file's read) fail with EACCES.
void RefuseNewFiles(FaultyFileSystem& files) {
  files.FailAt(Call::Open, 2, EACCES);
  files.FailAt(Call::Open, 4, EACCES);
}

// A file the user may write in a directory the user may not (the new file refused with EACCES), and
// a file with a second link: written in place, the same file under every name. A failure there
// puts the old contents back.
TEST(SetupFilesInPlace, AFileThatCannotBeReplacedIsWrittenInPlace) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "a second link" : "the directory refusing");
    InTempDir dir;
    dir.dir().Write(ConfigFileName, "OLD CONTENT\r\n");
    if (linked) fs::create_hard_link(ConfigFileName, "other.cfg");
    struct stat before {};
    ASSERT_EQ(::stat(ConfigFileName, &before), 0);
    {
      FaultyFileSystem files;
      if (!linked) RefuseNewFiles(files);
      SetupTextFile file(files);
      WriteConfigFile(file, LongAnswers);
      EXPECT_EQ(files.Calls(Call::Rename), 0);
    }
    struct stat after {};
    ASSERT_EQ(::stat(ConfigFileName, &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(dir.dir().Read(ConfigFileName), LongBytes);
    if (linked) {
      EXPECT_EQ(dir.dir().Read("other.cfg"), LongBytes);
    }
    FaultyFileSystem files;
    if (!linked) RefuseNewFiles(files);
    files.FailAt(Call::Write, linked ? 3 : 2,
                 ENOSPC);  // with a second link, Write 1 is the backup's
    SetupTextFile file(files);
    EXPECT_EQ(CodeOf([&] { WriteConfigFile(file, AllAnswers(std::string(40, 'b'))); }), 101);
    EXPECT_EQ(dir.dir().Read(ConfigFileName), LongBytes);
    EXPECT_EQ(Entries().size(), linked ? 2u : 1u) << "no backup left";
  }
  InTempDir dir;
  FaultyFileSystem files;
  files.FailAt(Call::Open, 1, EACCES);
  SetupTextFile file(files);
  EXPECT_EQ(CodeOf([&] { WriteConfigFile(file, LongAnswers); }), 5) << "no file to write in place";
  EXPECT_TRUE(Entries().empty());
}

// ---- The errno table, row by row: the number each errno gives at each step.

TEST(SetupFileErrors, EachErrnoMapsPerStep) {
  struct Row {
    int err;
    IoResult examine, create, write, sync, close, rename;
  };
  // clang-format off
  const Row expected[] = {
      //  errno        Examine Create Write Sync Close Rename
      {EACCES,       5,   5,   5,   5,   5,   5},
      {EPERM,        5,   5,   5,   5,   5,   5},
      {EROFS,        5,   5,   150, 150, 150, 5},
      {EISDIR,       5,   5,   5,   5,   5,   5},
      {ELOOP,        5,   5,   5,   5,   5,   5},
      {ETXTBSY,      5,   5,   5,   5,   5,   5},
      {EBUSY,        5,   5,   5,   5,   5,   5},
      {EAGAIN,       5,   5,   5,   5,   5,   5},
      {EWOULDBLOCK,  5,   5,   5,   5,   5,   5},
      {EDEADLK,      5,   5,   5,   5,   5,   5},
      {EMLINK,       5,   5,   5,   5,   5,   5},
      {ENOSPC,       5,   5,   101, 101, 101, 5},
      {EDQUOT,       5,   5,   101, 101, 101, 5},
      {EFBIG,        5,   5,   101, 101, 101, 5},
      {ENOENT,       3,   3,   3,   3,   3,   3},
      {ENOTDIR,      3,   3,   3,   3,   3,   3},
      {ENAMETOOLONG, 3,   3,   3,   3,   3,   3},
      {EMFILE,       4,   4,   4,   4,   4,   4},
      {ENFILE,       4,   4,   4,   4,   4,   4},
      {ENOMEM,       8,   8,   8,   8,   8,   8},
      {EBADF,        6,   6,   6,   6,   6,   6},
      {EXDEV,        17,  17,  17,  17,  17,  17},
      {EIO,          161, 160, 160, 160, 160, 160},
      {ENXIO,        151, 151, 151, 151, 151, 151},
      {ENODEV,       151, 151, 151, 151, 151, 151},
      {ENOMEDIUM,    152, 152, 152, 152, 152, 152},
      {EMEDIUMTYPE,  157, 157, 157, 157, 157, 157},
      // Not listed: a refusal where the directory is looked at or changed, a general failure
      // where data is written.
      {EINVAL,       5,   5,   162, 162, 162, 5},
      {ESTALE,       5,   5,   162, 162, 162, 5},
      {EOVERFLOW,    5,   5,   162, 162, 162, 5},
  };
  // clang-format on
  for (const Row& row : expected) {
    SCOPED_TRACE(strerrorname_np(row.err));
    EXPECT_EQ(IoResultForErrno(ReplaceStep::Examine, row.err), row.examine) << "examine";
    EXPECT_EQ(IoResultForErrno(ReplaceStep::Create, row.err), row.create) << "create";
    EXPECT_EQ(IoResultForErrno(ReplaceStep::Write, row.err), row.write) << "write";
    EXPECT_EQ(IoResultForErrno(ReplaceStep::Sync, row.err), row.sync) << "sync";
    EXPECT_EQ(IoResultForErrno(ReplaceStep::Close, row.err), row.close) << "close";
    EXPECT_EQ(IoResultForErrno(ReplaceStep::Rename, row.err), row.rename) << "rename";
  }
}

}  // namespace
}  // namespace doorsetup
