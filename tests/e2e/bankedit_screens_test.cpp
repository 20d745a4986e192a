// bankedit's start menu and list maker on a real terminal (read through libvterm), with real
// files in a fresh directory: texts, colours, the cursor, the bytes of QUESTION.DAT, and the
// fatal report for each kind of file problem with its exit status.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/bankedit_e2e.h"

namespace testkit {
namespace {

// `records` distinct, recognisable records: every field of record i names i.
std::string RecognisableFile(int records) {
  std::string bytes;
  for (int i = 1; i <= records; ++i) {
    const std::string tag = std::to_string(i);
    bytes += Record(static_cast<std::int16_t>(1000 + i), "question " + tag, '.', "choice " + tag,
                    std::string(1, static_cast<char>('A' + i % 4)));
  }
  return bytes;
}

// What the list maker makes of `old`: records 1 to 501 get their number and a blank question
// text and keep the rest; records after 501 stay; a missing record reads as zeros.
std::string Blanked(std::string old) {
  if (old.size() < BlankListRecords * RecordSize) old.resize(BlankListRecords * RecordSize);
  for (std::size_t n = 1; n <= BlankListRecords; ++n) {
    const std::size_t at = (n - 1) * RecordSize;
    old[at] = static_cast<char>(n & 0xFF);
    old[at + 1] = static_cast<char>(n >> 8);
    old.replace(at + 2, 60, std::string(60, ' '));
  }
  return old;
}

using BankeditScreensTest = BankeditTest;

TEST_F(BankeditScreensTest, StartMenuIsDrawnExactlyAndWaitsWithAnUnderlineCursor) {
  PtySession s(Spec());
  ASSERT_TRUE(WaitForStartMenu(s));
  EXPECT_TRUE(TerminalShows(s, StartMenuScreen));
  const testkit::CursorState cursor = s.Cursor();
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.shape, CursorShape::Underline);
  EXPECT_EQ(s.BellCount(), 0);
  s.Send("3\r");
  EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
}

TEST_F(BankeditScreensTest, AnswersOutsideTheChoicesDrawTheMenuAgain) {
  PtySession s(Spec());
  ASSERT_TRUE(WaitForStartMenu(s));
  for (const std::string answer : {"4", "x", "12", "", "3 3"}) {
    SCOPED_TRACE("answer \"" + answer + "\"");
    s.Send(answer);
    // The echo first, so that the menu seen afterwards is the one drawn again.
    ASSERT_TRUE(s.WaitForText(StartPromptRow, std::string(StartPrompt) + answer));
    s.Send("\r");
    ASSERT_TRUE(s.WaitFor(
        [](const PtySession& p) { return p.RowText(StartPromptRow) == Padded(StartPrompt); },
        "the prompt without the answer"));
    ASSERT_TRUE(WaitForStartMenu(s));
    EXPECT_TRUE(TerminalShows(s, StartMenuScreen));
  }
  s.Send("3\r");
  EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
}

TEST_F(BankeditScreensTest, ExitLeavesTheMenuWithTheCursorBelowIt) {
  PtySession s(Spec());
  ASSERT_TRUE(WaitForStartMenu(s));
  s.Send("3\r");
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_TRUE(TerminalShows(s, Answered(StartMenuScreen, "3")));  // the cursor on row 12, column 1
  EXPECT_TRUE(s.Cursor().visible);
  EXPECT_FALSE(std::filesystem::exists(QuestionFile()));
}

TEST_F(BankeditScreensTest, ListMakerWarnsAndAsksOnRow16) {
  PtySession s(Spec());
  ASSERT_TRUE(OpenListMaker(s));
  EXPECT_TRUE(TerminalShows(s, ListMakerWarning));  // the cursor at row 16, column 46
  EXPECT_EQ(s.Cursor().shape, CursorShape::Underline);
}

TEST_F(BankeditScreensTest, RefusalAbortsInLightRedAndLeavesTheFileAsItWas) {
  const std::string old = RecognisableFile(3) + "tail";
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "existing file" : "no file");
    if (existing) dir_.Write("QUESTION.DAT", old);
    PtySession s(Spec());
    ASSERT_TRUE(OpenListMaker(s));
    s.Send("n\r");
    ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
    EXPECT_TRUE(TerminalShows(s, ListMakerAborted("n")));  // the cursor on row 20, column 1
    if (existing) {
      EXPECT_EQ(FileBytes(), old);
      std::filesystem::remove(QuestionFile());
    } else {
      EXPECT_FALSE(std::filesystem::exists(QuestionFile()));
    }
  }
}

TEST_F(BankeditScreensTest, ConfirmingMakesA501RecordFileWithOrdinaryAttributes) {
  struct Case {
    mode_t umask;
    std::filesystem::perms mode;
  };
  using std::filesystem::perms;
  const Case cases[] = {
      {022, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read},
      {027, perms::owner_read | perms::owner_write | perms::group_read},
  };
  std::string expected;
  for (std::size_t n = 1; n <= BlankListRecords; ++n) expected += BlankRecord(static_cast<int>(n));
  ASSERT_EQ(expected.size(), 151803u);

  for (const Case& c : cases) {
    SCOPED_TRACE("umask " + std::to_string(c.umask));
    std::filesystem::remove(QuestionFile());
    ScopedUmask mask(c.umask);
    PtySession s(Spec());
    ASSERT_TRUE(ConfirmListMaker(s));
    ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
    EXPECT_TRUE(TerminalShows(s, ListCreated));  // the cursor on row 3, column 1
    EXPECT_TRUE(FileBytes() == expected) << "size " << FileBytes().size();
    EXPECT_EQ(std::filesystem::status(QuestionFile()).permissions(), c.mode);
  }
}

TEST_F(BankeditScreensTest, ConfirmingKeepsChoicesAndEverythingAfterRecord501) {
  const std::string old = RecognisableFile(603) + "partial";
  dir_.Write("QUESTION.DAT", old);
  PtySession s(Spec());
  ASSERT_TRUE(OpenListMaker(s));
  s.Send("Y\r");
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  const std::string now = FileBytes();
  ASSERT_EQ(now.size(), old.size());
  EXPECT_TRUE(now == Blanked(old));
  // Spot checks of the expectation itself.
  EXPECT_EQ(now.substr(RecordSize, RecordSize),
            Record(2, std::string(60, ' '), '.', "choice 2", "C"));
  EXPECT_EQ(now.substr(501 * RecordSize, RecordSize),
            Record(1502, "question 502", '.', "choice 502", "C"));
}

// A file problem met by the list maker: the report with its status, after a key.
struct FileProblem {
  const char* name;
  const char* message;
  int status;
};

TEST_F(BankeditScreensTest, QuestionFileThatIsNotARegularFileIsRefusedAtOnce) {
  struct Case {
    const char* name;
    void (*make)(const std::filesystem::path&);
  };
  const Case cases[] = {
      {"directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
      {"fifo", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      {"device",
       [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/null", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(QuestionFile());
    c.make(QuestionFile());
    PtySession s(Spec());
    ASSERT_TRUE(ConfirmListMaker(s));
    ExpectListMakerReport(s, "Path/File access error", 75);
    EXPECT_FALSE(std::filesystem::is_regular_file(QuestionFile()));
  }
}

TEST_F(BankeditScreensTest, FailingFileCallsEndWithTheirReportAndKeepTheFile) {
  struct Case {
    FileProblem problem;
    std::vector<Fault> faults;
  };
  const Case cases[] = {
      // Read-write and write-only refused: opened read-only, so the first write fails.
      {{"read-only", "Path/File access error", 75},
       {{Op::Open, "EACCES", 1}, {Op::Open, "EACCES", 2}}},
      {{"read fails", "Device I/O error", 57}, {{Op::Pread, "EIO", 1}}},
      {{"write fails", "Device fault", 25}, {{Op::Pwrite, "EIO", 1}}},
  };
  const std::string old = RecognisableFile(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem.name);
    dir_.Write("QUESTION.DAT", old);
    PtySession s(FaultySpec(c.faults));
    ASSERT_TRUE(ConfirmListMaker(s));
    ExpectListMakerReport(s, c.problem.message, c.problem.status);
    EXPECT_TRUE(FileBytes() == old);
  }
}

TEST_F(BankeditScreensTest, DiskFullCutsTheFileBackToWholeRecords) {
  // An empty file is blanked in place: the records wholly written stay. A new bank is written
  // whole before it has its name: none of it stays.
  struct Case {
    const char* name;
    ChildSpec child;
    bool existing;
    std::size_t records_kept;
  };
  ChildSpec limited = Spec();
  limited.limits.push_back({RLIMIT_FSIZE, 10000});  // 33 records and 1 byte of the 34th
  auto short_write = [this](Op op) {
    return FaultySpec({{op, "short=" + std::to_string(4 * RecordSize + 100), 1}});
  };
  const Case cases[] = {
      {"file size limit", limited, true, 10000 / RecordSize},
      // The list's one write stops 100 bytes into the fifth record, then the disk is full.
      {"short write", short_write(Op::Pwrite), true, 4},
      {"file size limit, new bank", limited, false, 0},
      {"short write, new bank", short_write(Op::Write), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(QuestionFile());
    if (c.existing) dir_.Write("QUESTION.DAT", "");
    PtySession s(c.child);
    ASSERT_TRUE(ConfirmListMaker(s));
    ExpectListMakerReport(s, "Disk full", 61);
    if (!c.existing) {
      EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
      continue;
    }
    const std::string now = FileBytes();
    ASSERT_EQ(now.size(), c.records_kept * RecordSize);
    for (std::size_t n = 1; n <= c.records_kept; ++n) {
      EXPECT_EQ(now.substr((n - 1) * RecordSize, RecordSize), BlankRecord(static_cast<int>(n)))
          << "record " << n;
    }
  }
}

}  // namespace
}  // namespace testkit
