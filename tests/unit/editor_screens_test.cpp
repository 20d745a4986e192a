// The start menu and the list maker, run in-process on the cell model against real files in a
// fresh directory: every row's text and colour, the answers, and the bytes of QUESTION.DAT.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bankedit/editor.h"
#include "bankedit/file_system.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

namespace {

using testkit::ScriptedHost;

struct RowSpec {
  int row;
  int fg;
  std::string text;
};

class EditorScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(old_cwd_); }

  int Run(bankedit::FileSystem& files = bankedit::PosixFileSystem()) {
    return bankedit::RunEditor(host_, files);
  }

  // Row text, and the colour of its non-blank cells (leading blanks take the colour too).
  void ExpectRows(const std::vector<RowSpec>& rows) {
    for (const RowSpec& want : rows) {
      std::string text = want.text;
      text.resize(80, ' ');
      EXPECT_EQ(host_.Row(want.row), text) << "row " << want.row;
      for (std::size_t col = 0; col < want.text.size(); ++col) {
        const terminal::Cell& cell = host_.screen().at(want.row - 1, static_cast<int>(col));
        EXPECT_EQ(cell.attr, (terminal::Attr{static_cast<std::uint8_t>(want.fg), 0, false}))
            << "row " << want.row << " col " << col + 1;
      }
    }
  }

  std::string FileBytes() { return dir_.Read("QUESTION.DAT"); }

  testkit::TempDir dir_;
  std::filesystem::path old_cwd_;
  ScriptedHost host_;
};

const std::vector<RowSpec> kStartMenuRows = {
    {1, 11, ""},
    {4, 11, "                 TRIVIA QUESTION EDITOR AND LIST MAKER"},
    {5, 11, "                 -------------------------------------"},
    {8, 15, "                      1. TRIVIA QUESTION EDITOR"},
    {9, 15, "                      2. MAKE A NEW TRIVIA LIST"},
    {10, 15, "                      3. EXIT PROGRAM"},
};

TEST_F(EditorScreensTest, StartMenuIsDrawnAsTabledAndChoice3Ends) {
  host_.keys().Type("3\r");
  EXPECT_EQ(Run(), 0);
  ExpectRows(kStartMenuRows);
  ExpectRows({{11, 15, "                      ==>? 3"}});
  for (int row : {2, 3, 6, 7, 12, 25}) ExpectRows({{row, 7, ""}});
  EXPECT_FALSE(std::filesystem::exists("QUESTION.DAT"));
}

TEST_F(EditorScreensTest, OtherAnswersRedrawTheStartMenu) {
  for (const char* answer : {"", "4", "0", "x", "12", " 3x"}) {
    host_.keys().Type(std::string(answer) + "\r");
  }
  host_.keys().Type("3\r");
  EXPECT_EQ(Run(), 0);
  // The last drawing of the menu is the one on the screen, with the answer that ended it.
  ExpectRows(kStartMenuRows);
  ExpectRows({{11, 15, "                      ==>? 3"}});
}

TEST_F(EditorScreensTest, QuotedAnswerIsTheSameText) {
  host_.keys().Type("\"3\"\r");
  EXPECT_EQ(Run(), 0);
}

const std::vector<RowSpec> kWarningRows = {
    {1, 15, "                      TRIVIA LIST MAKER "},
    {2, 9, "                      -----------------"},
    {4, 11, "          THIS PROGRAM WILL MAKE A NEW QUESTION.DAT FILE "},
    {5, 11, "          SO THAT YOU MAY ADD NEW ZANDORO QUESTIONS "},
    {7, 14, "  IF YOU RUN THIS PROGRAM WITHIN YOUR CURRENT GAME DIRECTORY IT WILL"},
    {8, 14, "           DELETE ALL EXISTING QUESTIONS FOR ZANDORO"},
    {10, 14, "       RENAME YOUR QUESTION.DAT FILE QUESTION.OLD THEN RUN THIS!"},
    {13, 14, "      PLEASE READ THE INSTRUCTION FOR CREATING TRIVIA LISTS!"},
};

TEST_F(EditorScreensTest, RefusedConfirmationAbortsAndLeavesTheFileAlone) {
  for (const char* answer : {"n", "N", "YES", "yes", "", " "}) {
    SCOPED_TRACE(answer);
    dir_.Write("QUESTION.DAT", "keep me");
    ScriptedHost host;
    host_.keys().Type(std::string("2\r") + answer + "\r");
    EXPECT_EQ(Run(), 0);
    ExpectRows(kWarningRows);
    ExpectRows({{16, 15, std::string("              DO YOU WISH TO CONTINUE (Y/N)? ") + answer},
                {17, 7, ""},
                {18, 7, ""},
                {19, 12, "                         PROGRAM ABORTED!"}});
    EXPECT_EQ(FileBytes(), "keep me");
  }
}

// The record the list maker leaves: number n, 60 blanks, then `rest` (choices and answer).
std::string ListRecord(int n, const std::string& rest) {
  std::string record;
  record += static_cast<char>(n & 0xFF);
  record += static_cast<char>(n >> 8);
  record += std::string(60, ' ');
  record += rest;
  return record;
}

TEST_F(EditorScreensTest, ConfirmingMakesA501RecordListInANewFile) {
  for (const char* yes : {"Y", "y", " y "}) {
    SCOPED_TRACE(yes);
    std::filesystem::remove("QUESTION.DAT");
    host_.keys().Type(std::string("2\r") + yes + "\r");
    EXPECT_EQ(Run(), 0);
    std::string want;
    for (int n = 1; n <= 501; ++n) want += ListRecord(n, std::string(241, '\0'));
    EXPECT_EQ(FileBytes(), want);
    ExpectRows({{1, 14, "         A NEW BLANK TRIVIA LIST HAS BEEN CREATED!"},
                {2, 14, "  USE QUESTION EDITOR OPTION TO ADD THE NEW QUESTIONS!"},
                {3, 7, ""}});
    EXPECT_EQ(host_.screen().cursor.row, 2);
    EXPECT_EQ(host_.screen().cursor.col, 0);
  }
}

TEST_F(EditorScreensTest, ConfirmingKeepsChoicesAndRecordsAfter501OfAnExistingFile) {
  // 503 records of recognisable bytes, then a partial record.
  std::string old;
  for (int n = 1; n <= 503; ++n) {
    for (int i = 0; i < 303; ++i) old += static_cast<char>((n * 7 + i) % 251 + 1);
  }
  old += "tail";
  dir_.Write("QUESTION.DAT", old);
  host_.keys().Type("2\rY\r");
  EXPECT_EQ(Run(), 0);
  const std::string now = FileBytes();
  ASSERT_EQ(now.size(), old.size());
  for (int n = 1; n <= 501; ++n) {
    const std::size_t at = static_cast<std::size_t>(n - 1) * 303;
    EXPECT_EQ(now.substr(at, 303), ListRecord(n, old.substr(at + 62, 241))) << "record " << n;
  }
  EXPECT_EQ(now.substr(501 * 303), old.substr(501 * 303));
}

TEST_F(EditorScreensTest, PartialLastRecordIsCompletedWithZeroBytes) {
  dir_.Write("QUESTION.DAT", std::string(303 + 100, 'q'));
  host_.keys().Type("2\ry\r");
  EXPECT_EQ(Run(), 0);
  const std::string now = FileBytes();
  ASSERT_EQ(now.size(), 501u * 303);
  EXPECT_EQ(now.substr(303, 303), ListRecord(2, std::string(38, 'q') + std::string(203, '\0')));
}

TEST_F(EditorScreensTest, DiskFullDuringBlankingReportsAndKeepsWhatWasWritten) {
  testkit::FaultyFileSystem files;
  files.FailAt(testkit::Call::Pwrite, 10, ENOSPC);
  host_.keys().Type("2\rY\r");
  host_.keyboard_keys().Wait();
  host_.keyboard_keys().Type("k");
  EXPECT_EQ(Run(files), 61);
  EXPECT_EQ(FileBytes().size(), 9u * 303);
  const std::string report = host_.Row(18);
  EXPECT_EQ(report.rfind("Disk full in module BANKEDIT at address ", 0), 0u) << report;
  EXPECT_EQ(host_.Row(20).rfind("Hit any key to return to system", 0), 0u);
  EXPECT_EQ(host_.pauses(), 1);
  EXPECT_TRUE(files.open_fds().empty());
}

TEST_F(EditorScreensTest, FatalReportWithRedirectedOutputGoesToStdoutWithoutTheKeyWait) {
  ScriptedHost host(true, false);
  testkit::FaultyFileSystem files;
  files.FailAt(testkit::Call::Pread, 1, EIO);
  host.keys().Type("2\rY\r");
  EXPECT_EQ(bankedit::RunEditor(host, files), 57);
  const std::string out = host.stdout_text();
  const std::string tail = out.substr(out.rfind("Y\r\n") + 3);
  EXPECT_EQ(tail.substr(0, 2), "\r\n");
  EXPECT_NE(tail.find("Device I/O error in module BANKEDIT at address "), std::string::npos);
  EXPECT_EQ(tail.substr(tail.size() - 2), "\r\n");
  EXPECT_EQ(out.find("Hit any key"), std::string::npos);
  EXPECT_EQ(host.pauses(), 0);
}

TEST_F(EditorScreensTest, BreakAtTheStartMenuEndsWithStatus0AndTheKeyWait) {
  host_.keys().Type("12");
  host_.keys().Push(terminal::CharKey(3));
  host_.keyboard_keys().Wait();
  host_.keyboard_keys().Type("k");
  EXPECT_EQ(Run(), 0);
  ExpectRows({{11, 15, "                      ==>? 12*Break*"}});
  EXPECT_EQ(host_.Row(12).rfind("Hit any key to return to system", 0), 0u);
}

}  // namespace
