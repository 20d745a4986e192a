// The start menu and the list maker, run in-process on the cell model against real files in a
// fresh directory: every row's text and colour, the answers, and the bytes of QUESTION.DAT.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>

#include "bankedit/editor.h"
#include "bankedit/file_system.h"
#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/bankedit_screens.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

namespace {

using testkit::ScriptedHost;

class EditorScreensTest : public ::testing::Test {
 protected:
  int Run(bankedit::FileSystem& files = bankedit::PosixFileSystem()) {
    return bankedit::RunEditor(host_, files);
  }

  // The whole model: every cell's code and colours, and the cursor.
  testing::AssertionResult Shows(const testkit::ExpectedScreen& screen) {
    return testkit::ModelShows(host_.screen(), screen);
  }
  testing::AssertionResult RowShows(const testkit::ScreenRow& row) {
    return testkit::ModelRowShows(host_.screen(), row);
  }

  std::string FileBytes() { return dir_.Read("QUESTION.DAT"); }

  testkit::InTempDir in_dir_;
  const testkit::TempDir& dir_ = in_dir_.dir();
  ScriptedHost host_;
};

TEST_F(EditorScreensTest, StartMenuIsDrawnAsTabledAndChoice3Ends) {
  host_.keys().Type("3\r");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Shows(testkit::Answered(testkit::StartMenuScreen, "3")));
  EXPECT_FALSE(std::filesystem::exists("QUESTION.DAT"));
}

TEST_F(EditorScreensTest, OtherAnswersRedrawTheStartMenu) {
  for (const char* answer : {"", "4", "0", "x", "12", " 3x"}) {
    host_.keys().Type(std::string(answer) + "\r");
  }
  host_.keys().Type("3\r");
  EXPECT_EQ(Run(), 0);
  // The last drawing of the menu is the one on the screen, with the answer that ended it.
  EXPECT_TRUE(Shows(testkit::Answered(testkit::StartMenuScreen, "3")));
}

TEST_F(EditorScreensTest, QuotedAnswerIsTheSameText) {
  host_.keys().Type("\"3\"\r");
  EXPECT_EQ(Run(), 0);
}

TEST_F(EditorScreensTest, RefusedConfirmationAbortsAndLeavesTheFileAlone) {
  for (const char* answer : {"n", "N", "YES", "yes", "", " "}) {
    SCOPED_TRACE(answer);
    dir_.Write("QUESTION.DAT", "keep me");
    ScriptedHost host;
    host_.keys().Type(std::string("2\r") + answer + "\r");
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(Shows(testkit::ListMakerAborted(answer)));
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
    EXPECT_TRUE(Shows(testkit::ListCreated));  // the cursor on row 3, column 1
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
  EXPECT_EQ(testkit::FatalReportMessage(host_.Row(18)), "Disk full") << host_.Row(18);
  EXPECT_EQ(host_.Row(20).rfind(testkit::HitAnyKey, 0), 0u);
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
  std::smatch match;
  ASSERT_TRUE(std::regex_match(tail, match, testkit::FatalReportText)) << tail;
  EXPECT_EQ(match[1], "Device I/O error");
  EXPECT_EQ(out.find(testkit::HitAnyKey), std::string::npos);
  EXPECT_EQ(host.pauses(), 0);
}

TEST_F(EditorScreensTest, BreakAtTheStartMenuEndsWithStatus0AndTheKeyWait) {
  host_.keys().Type("12");
  host_.keys().Push(terminal::CharKey(3));
  host_.keyboard_keys().Wait();
  host_.keyboard_keys().Type("k");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(RowShows(*testkit::Typing(testkit::StartMenuScreen, "12*Break*").Find(11)));
  EXPECT_EQ(host_.Row(12).rfind(testkit::HitAnyKey, 0), 0u);
}

}  // namespace

// The question editor in-process: the viewer's number rules, the adder, the field editor and the
// file faults of each, with QUESTION.DAT checked byte for byte after each flow.
namespace {

using testkit::ExpectedScreen;
using testkit::FaultyFileSystem;
using testkit::ToEditorMenu;

std::string FileBytes() {
  std::ifstream in("QUESTION.DAT", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void WriteFile(const std::string& bytes) {
  std::ofstream("QUESTION.DAT", std::ios::binary | std::ios::trunc) << bytes;
}
std::string RecordInFile(int n) {
  const std::string bytes = FileBytes();
  const std::size_t at = static_cast<std::size_t>(n - 1) * testkit::RecordSize;
  return at < bytes.size() ? bytes.substr(at, testkit::RecordSize) : "(past the end)";
}

// One run of the editor from its start menu, on the current directory: the keys it reads, with
// checks among them that run when the program has read what came before.
class EditorRun {
 public:
  EditorRun() { Type(ToEditorMenu); }

  void Type(std::string_view text) { host_.keys().Type(text); }
  // The screen at this point holds exactly `want`.
  void ThenShows(const ExpectedScreen& want) {
    host_.keys().Then([this, want] { EXPECT_TRUE(testkit::ModelShows(host_.screen(), want)); });
  }
  // The editor menu is drawn, with QUESTION.DAT closed.
  void ThenMenu() {
    ThenShows(testkit::EditorMenuScreen);
    host_.keys().Then(
        [this] { EXPECT_TRUE(files_.open_fds().empty()) << "a file open at the menu"; });
  }
  // Record n in the file at this point.
  void ThenRecordIs(int n, const std::string& want) {
    host_.keys().Then([n, want] { EXPECT_EQ(RecordInFile(n), want) << "record " << n; });
  }
  void Then(std::function<void()> action) { host_.keys().Then(std::move(action)); }

  // Ends at the menu with 4, after which no file is open.
  void RunToTheEnd() {
    Type("4\r");
    EXPECT_EQ(bankedit::RunEditor(host_, files_), 0);
    EXPECT_TRUE(files_.open_fds().empty());
  }
  // Ends in a fatal report: its message on the screen and its status; no file left open.
  void RunToReport(const std::string& message, int status) {
    host_.keyboard_keys().Wait();
    host_.keyboard_keys().Type("k");
    EXPECT_EQ(bankedit::RunEditor(host_, files_), status);
    std::string shown;
    for (int row = 1; row <= terminal::Rows && shown.empty(); ++row) {
      shown = testkit::FatalReportMessage(host_.Row(row));
    }
    EXPECT_EQ(shown, message);
    EXPECT_TRUE(files_.open_fds().empty());
  }

  ScriptedHost& host() { return host_; }
  FaultyFileSystem& files() { return files_; }

 private:
  ScriptedHost host_;
  FaultyFileSystem files_;
};

class QuestionEditorTest : public ::testing::Test {
 protected:
  testkit::InTempDir in_dir_;
};

// A list of 500 questions, each slot taken.
const std::string FullList = testkit::Records(500, testkit::Numbered);

TEST_F(QuestionEditorTest, IntroOnceThenTheMenuWhoseOtherAnswersAllEnd) {
  for (const char* answer : {"4", "5", "0", "Q", "11", ""}) {
    SCOPED_TRACE(answer);
    ScriptedHost host;
    FaultyFileSystem files;
    host.keys().Type("1\r");
    host.keys().Then(
        [&] { EXPECT_TRUE(testkit::ModelShows(host.screen(), testkit::EditorIntroScreen)); });
    host.keys().Type("anything\r");
    host.keys().Then(
        [&] { EXPECT_TRUE(testkit::ModelShows(host.screen(), testkit::EditorMenuScreen)); });
    host.keys().Type(std::string(answer) + "\r");
    EXPECT_EQ(bankedit::RunEditor(host, files), 0);
    EXPECT_TRUE(
        testkit::ModelShows(host.screen(), testkit::Answered(testkit::EditorMenuScreen, answer)));
    EXPECT_EQ(files.opens().size(), 0u);
    EXPECT_FALSE(std::filesystem::exists("QUESTION.DAT"));
  }
}

// Which numbers at the viewer's prompt go back to the menu (record 0 here) and which record each
// shows, in view mode and in edit mode; the comparisons are made before rounding, halfway values
// round to the even record, and a number above 0 that rounds to record 0 goes back as 0 does.
TEST_F(QuestionEditorTest, ViewerNumberRules) {
  struct Case {
    const char* typed;
    int record;
  };
  constexpr Case Cases[] = {
      {"0", 0}, {"-1", 0},  {"501", 0}, {"500.4", 0}, {"500.5", 0}, {"0.5", 0},     {"0.3", 0},
      {"", 0},  {"0.7", 1}, {"1.5", 2}, {"2.5", 2},   {"3.5", 4},   {"499.6", 500}, {"500", 500},
  };
  WriteFile(FullList);
  for (const bool edit : {false, true}) {
    for (const Case& c : Cases) {
      SCOPED_TRACE(std::string(edit ? "edit " : "view ") + "\"" + c.typed + "\"");
      EditorRun run;
      run.Type(edit ? "2\r" : "1\r");
      run.Type(std::string(c.typed) + "\r");
      if (c.record != 0) {
        run.ThenShows(testkit::ViewedQuestion(c.typed, testkit::Numbered(c.record), edit));
        // In edit mode no field is chosen, and the record is written back as it was.
        run.Type(edit ? "\rn\r" : "\r0\r");
      }
      run.ThenMenu();
      run.RunToTheEnd();
      EXPECT_EQ(FileBytes(), FullList);
      EXPECT_EQ(run.files().Calls(testkit::Call::Pwrite), edit && c.record != 0 ? 1 : 0);
    }
  }
}

}  // namespace
