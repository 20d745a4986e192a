// The start menu and the list maker, run in-process on the cell model against real files in a
// fresh directory: every row's text and colour, the answers, and the bytes of QUESTION.DAT.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <string>

#include "bankedit/screens/editor.h"
#include "common/file_system.h"
#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/bankedit_screens.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

namespace {

using testkit::ScriptedHost;

class EditorScreensTest : public ::testing::Test {
 protected:
  int Run(common::FileSystem& files = common::PosixFileSystem()) {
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

TEST_F(EditorScreensTest, DiskFullDuringBlankingReportsAndKeepsTheWholeRecordsWritten) {
  // The blanking of an empty file is one write: the disk fills after `room` bytes of it. The
  // records wholly written stay; the one it stopped in, past the end of the file, is cut off.
  struct Case {
    const char* name;
    std::size_t room;
    std::size_t records_kept;
  };
  const Case cases[] = {
      {"no room at all", 0, 0},
      {"inside the first record", 100, 0},
      {"at the end of a record", 9 * 303, 9},
      {"inside the tenth record", 9 * 303 + 100, 9},
      {"one byte short of the list", 501 * 303 - 1, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write("QUESTION.DAT", "");
    testkit::FaultyFileSystem files;
    if (c.room > 0) files.ShortAt(testkit::Call::Pwrite, 1, c.room);
    files.FailAt(testkit::Call::Pwrite, c.room > 0 ? 2 : 1, ENOSPC);
    ScriptedHost host;
    host.keys().Type("2\rY\r");
    host.keyboard_keys().Wait();
    host.keyboard_keys().Type("k");
    EXPECT_EQ(bankedit::RunEditor(host, files), 61);
    std::string want;
    for (std::size_t n = 1; n <= c.records_kept; ++n) {
      want += ListRecord(static_cast<int>(n), std::string(241, '\0'));
    }
    EXPECT_EQ(FileBytes(), want);
    EXPECT_EQ(testkit::FatalReportMessage(host.Row(18)), "Disk full") << host.Row(18);
    EXPECT_EQ(host.Row(20).rfind(testkit::HitAnyKey, 0), 0u);
    EXPECT_EQ(host.pauses(), 1);
    EXPECT_TRUE(files.open_fds().empty());
  }
}

TEST_F(EditorScreensTest, ANewListFailingAtAnyStepReportsItAndLeavesNoFileAtAll) {
  // A new bank is written whole, unnamed, before it is linked into place: a failure anywhere in it
  // leaves nothing in the directory. The steps: the look at the name (Lstat 1, Lstat 2, Stat 1),
  // the new file in the directory (Open 1), its one write (Write 1, more where it stores part),
  // its sync (Fsync 1), its hidden name (Linkat 1), its close (Close 1) and its rename (Rename 1).
  // Each is reported as the question file's own step of that kind would be.
  using testkit::Call;
  struct Case {
    const char* name;
    Call call;
    int nth;
    int err;
    std::size_t room = 0;  // a first write that stores only this much
    const char* message;
    int status;
  };
  const Case cases[] = {
      {"looking at the name", Call::Stat, 1, EIO, 0, "Device I/O error", 57},
      {"no such directory", Call::Open, 1, ENOENT, 0, "Path not found", 76},
      {"the directory refuses it", Call::Open, 1, EACCES, 0, "Path/File access error", 75},
      {"a write-protected disk", Call::Open, 1, EROFS, 0, "Permission denied", 70},
      {"no room for a new file", Call::Open, 1, ENOSPC, 0, "Too many files", 67},
      {"no room at all", Call::Write, 1, ENOSPC, 0, "Disk full", 61},
      {"no room after part", Call::Write, 2, ENOSPC, 100, "Disk full", 61},
      {"no room for the last byte", Call::Write, 2, ENOSPC, 501 * 303 - 1, "Disk full", 61},
      {"a write fault", Call::Write, 1, EIO, 0, "Device fault", 25},
      {"the sync finds no room", Call::Fsync, 1, ENOSPC, 0, "Disk full", 61},
      {"the sync fails", Call::Fsync, 1, EIO, 0, "Device fault", 25},
      {"no room for its name", Call::Linkat, 1, ENOSPC, 0, "Too many files", 67},
      {"the close fails", Call::Close, 1, EIO, 0, "Device fault", 25},
      {"the rename is refused", Call::Rename, 1, EROFS, 0, "Permission denied", 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::FaultyFileSystem files;
    if (c.room > 0) files.ShortAt(Call::Write, 1, c.room);
    files.FailAt(c.call, c.nth, c.err);
    ScriptedHost host;
    host.keys().Type("2\rY\r");
    host.keyboard_keys().Wait();
    host.keyboard_keys().Type("k");
    EXPECT_EQ(bankedit::RunEditor(host, files), c.status);
    EXPECT_EQ(testkit::FatalReportMessage(host.Row(18)), c.message) << host.Row(18);
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
    EXPECT_TRUE(files.open_fds().empty());
  }
}

TEST_F(EditorScreensTest, FatalReportWithRedirectedOutputGoesToStdoutWithoutTheKeyWait) {
  dir_.Write("QUESTION.DAT", "");  // read first, where the read fails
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
// Record n of the bytes of a file.
std::string Slot(const std::string& file, int n) {
  return file.substr(static_cast<std::size_t>(n - 1) * testkit::RecordSize, testkit::RecordSize);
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

// A record past the end reads as zero bytes: shown with its stored number 0 (a blank before it),
// zero bytes as the fields; view mode then clears the screen and asks again, without the menu.
// Edit mode writes it back even with no field chosen, so the file then reaches that record.
TEST_F(QuestionEditorTest, RecordPastTheEndShowsZeroBytesAndViewModeAsksAgain) {
  const std::string three = testkit::Records(3, testkit::Numbered);
  const std::string zeros(testkit::RecordSize, '\0');
  WriteFile(three);
  {
    EditorRun run;
    run.Type("1\r7\r");
    run.ThenShows(testkit::ViewedQuestion("7", zeros));
    run.Type("\r");
    run.ThenShows(testkit::ViewerPromptScreen);
    run.Type("2\r");
    run.ThenShows(testkit::ViewedQuestion("2", testkit::Numbered(2)));
    run.Type("\r0\r");
    run.ThenMenu();
    run.RunToTheEnd();
    EXPECT_EQ(FileBytes(), three);
  }
  {
    EditorRun run;
    run.Type("2\r7\r");
    run.ThenShows(testkit::ViewedQuestion("7", zeros, true));
    run.Type("\rn\r");
    run.ThenMenu();
    run.RunToTheEnd();
    EXPECT_EQ(FileBytes(), three + std::string(4 * testkit::RecordSize, '\0'));
  }
}

// A new question's six answers, as typed and as stored.
struct NewQuestion {
  std::vector<std::string> typed;
  std::array<std::string, 6> stored;
};
NewQuestion Question(const std::string& tag) {
  return {{"Q " + tag, "A " + tag, "B " + tag, "C " + tag, "D " + tag, "c"},
          {"Q " + tag, "A " + tag, "B " + tag, "C " + tag, "D " + tag, "c"}};
}
const NewQuestion BlankQuestion = {{"", "A", "B", "C", "D", "a"}, {"", "A", "B", "C", "D", "a"}};

// `record` with the six fields of `q`, its number kept.
std::string Stored(const std::string& record, const NewQuestion& q) {
  const auto number = static_cast<std::int16_t>(static_cast<unsigned char>(record[0]) |
                                                static_cast<unsigned char>(record[1]) << 8);
  return testkit::Filled(
      number, {q.stored[0], q.stored[1], q.stored[2], q.stored[3], q.stored[4], q.stored[5]});
}

// Each added question goes into the first slot of 1 to 500 whose question text is all blanks,
// searched from record 1 again after Y; its number is written back as read, and only that record
// changes.
TEST_F(QuestionEditorTest, AdderFillsTheFirstEmptySlot) {
  const std::string blank_list = testkit::Records(501, testkit::BlankRecord);
  // Records 1, 2 and 4 taken; 3 blank (with a number and choices of its own) and 5 blank.
  std::string holes = testkit::Records(6, testkit::Numbered);
  holes = testkit::WithRecord(holes, 3, testkit::Filled(77, {"", "keep", "keep", "", "", "x"}));
  holes = testkit::WithRecord(holes, 5, testkit::BlankRecord(5));
  struct Case {
    const char* name;
    std::string file;
    std::vector<NewQuestion> added;
    std::vector<int> slots;
  };
  const Case Cases[] = {
      {"after the list maker",
       blank_list,
       {Question("1"), Question("2"), Question("3")},
       {1, 2, 3}},
      {"a hole before later slots", holes, {Question("1"), Question("2")}, {3, 5}},
      {"a blank question keeps its slot empty", blank_list, {BlankQuestion, Question("2")}, {1, 1}},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.file);
    std::string want = c.file;
    EditorRun run;
    run.Type("3\r");
    for (std::size_t i = 0; i < c.added.size(); ++i) {
      for (const std::string& answer : c.added[i].typed) run.Type(answer + "\r");
      // The number is the one the slot held: the adder never sets it.
      const std::string slot_record = Slot(c.file, c.slots[i]);
      want = testkit::WithRecord(want, c.slots[i], Stored(slot_record, c.added[i]));
      run.ThenShows(testkit::AddedQuestion(c.added[i].typed));
      run.ThenRecordIs(c.slots[i], Slot(want, c.slots[i]));
      run.Type(i + 1 < c.added.size() ? "y\r" : "N\r");
    }
    run.ThenMenu();
    run.RunToTheEnd();
    EXPECT_EQ(FileBytes(), want);
  }
}

// An unquoted comma is refused with "Redo from start" and the prompt asked again; between double
// quotes the comma is taken.
TEST_F(QuestionEditorTest, AdderRefusesAnUnquotedCommaAndTakesAQuotedOne) {
  const std::string blank_list = testkit::Records(501, testkit::BlankRecord);
  WriteFile(blank_list);
  EditorRun run;
  run.Type("3\ra,b\r");
  run.Then([&run] {
    ScriptedHost& host = run.host();
    const int at = host.screen().cursor.row + 1;  // the prompt asked again, 1-based
    EXPECT_EQ(host.Row(at - 1), testkit::Padded("Redo from start"));
    EXPECT_EQ(host.Row(at), testkit::Padded(testkit::FieldPrompts[0]));
  });
  run.Type("\"a,b\"\rA\rB\rC\rD\rd\rn\r");
  run.ThenMenu();
  run.RunToTheEnd();
  EXPECT_EQ(FileBytes(), testkit::WithRecord(blank_list, 1,
                                             testkit::Filled(1, {"a,b", "A", "B", "C", "D", "d"})));
}

// With no slot of 1 to 500 free the list-full screen is shown and nothing is written: records
// past the end of a short or empty file count as taken, and record 501 is never used.
TEST_F(QuestionEditorTest, ListFullScreenWritesNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // none: no file at all, created empty
  };
  const Case Cases[] = {
      {"a full list with a blank record 501", FullList + testkit::BlankRecord(501)},
      {"a short file", testkit::Records(3, testkit::Numbered)},
      {"an empty file", ""},
      {"no file", std::nullopt},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("QUESTION.DAT");
    if (c.file) WriteFile(*c.file);
    EditorRun run;
    run.Type("3\r");
    run.ThenShows(testkit::ListFullScreen);
    run.Type("anything\r");
    run.ThenMenu();
    run.RunToTheEnd();
    EXPECT_EQ(FileBytes(), c.file.value_or(""));
    EXPECT_TRUE(std::filesystem::exists("QUESTION.DAT"));
    EXPECT_EQ(run.files().Calls(testkit::Call::Pwrite), 0);
  }
}

// Y after the last free slot was filled: the list-full screen instead of a new question.
TEST_F(QuestionEditorTest, AnotherQuestionAfterTheLastSlotShowsTheListFull) {
  const std::string last_free = testkit::WithRecord(FullList, 500, testkit::BlankRecord(500));
  WriteFile(last_free);
  EditorRun run;
  run.Type("3\r");
  for (const std::string& answer : Question("500").typed) run.Type(answer + "\r");
  run.Type("Y\r");
  run.ThenShows(testkit::ListFullScreen);
  run.Type("\r");
  run.ThenMenu();
  run.RunToTheEnd();
  EXPECT_EQ(FileBytes(),
            testkit::WithRecord(last_free, 500, Stored(Slot(last_free, 500), Question("500"))));
}

// The field editor after record 2 was shown in edit mode, answered `field`.
ExpectedScreen FieldAnswered(std::string_view field) {
  return testkit::Answered(testkit::ViewedQuestion("2", testkit::Numbered(2), true), field);
}

// Answers that name no field change nothing, but the record is still written back and the
// edit-more question follows at once.
TEST_F(QuestionEditorTest, NoFieldChosenStillWritesTheRecordBack) {
  WriteFile(FullList);
  for (const char* answer : {"7", "0", "A", "1.0", ""}) {
    SCOPED_TRACE(answer);
    EditorRun run;
    run.Type(std::string("2\r2\r") + answer + "\r");
    run.ThenShows(testkit::ThenPrompt(FieldAnswered(answer), testkit::EditMorePrompt, 1));
    run.Type("\r");
    run.ThenMenu();
    run.RunToTheEnd();
    EXPECT_EQ(run.files().Calls(testkit::Call::Pwrite), 1);
    EXPECT_EQ(FileBytes(), FullList);
  }
}

// What a field's new value is stored as: cut or padded to its width, a comma kept between
// quotes, and the correct answer only the first character as typed (a blank for an empty line).
TEST_F(QuestionEditorTest, NewFieldValuesAreStoredToTheirWidth) {
  WriteFile(FullList);
  const std::string long_text(70, 'L');
  struct Case {
    const char* field;
    std::string typed;
    int index;  // of the field in Filled's order
    std::string stored;
  };
  const Case Cases[] = {
      {"1", long_text, 0, long_text.substr(0, 60)},
      {"2", "short", 1, "short"},
      {"5", "\"x, y\"", 4, "x, y"},
      {"6", "ab", 5, "a"},
      {"6", "b", 5, "b"},
      {"6", "", 5, ""},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    WriteFile(FullList);
    EditorRun run;
    run.Type(std::string("2\r2\r") + c.field + "\r");
    run.ThenShows(
        testkit::ThenPrompt(FieldAnswered(c.field), testkit::FieldPrompts[std::stoi(c.field) - 1]));
    run.Type(c.typed + "\rn\r");
    run.ThenMenu();
    run.RunToTheEnd();
    std::array<std::string, 6> fields = {"QUESTION 2", "A 2", "B 2", "C 2", "D 2", "C"};
    fields[static_cast<std::size_t>(c.index)] = c.stored;
    EXPECT_EQ(FileBytes(),
              testkit::WithRecord(FullList, 2,
                                  testkit::Filled(2, {fields[0], fields[1], fields[2], fields[3],
                                                      fields[4], fields[5]})));
  }
}

// Every pass writes the record back to the record that was shown (1.5 shows and writes record 2);
// Y shows the question again from memory on a cleared screen, not as the file holds it. When
// another program has changed the record on disk meanwhile, the pass does not write over it: the
// run ends with "Permission denied", the other program's record kept.
TEST_F(QuestionEditorTest, EachPassWritesBackYShowsFromMemoryAndAnotherProgramsChangeStays) {
  WriteFile(FullList);
  const std::string first = testkit::Filled(2, {"CHANGED", "A 2", "B 2", "C 2", "D 2", "C"});
  const std::string last = testkit::Filled(2, {"CHANGED", "A 2", "B 2", "C 2", "D 2", "a"});
  EditorRun run;
  run.Type("2\r1.5\r1\rCHANGED\r");
  run.ThenRecordIs(2, first);
  run.Type("y\r7\r");
  run.ThenRecordIs(2, first);
  run.Type("Y\r6\rab\r");
  run.ThenRecordIs(2, last);
  run.Then([] { WriteFile(testkit::WithRecord(FullList, 2, testkit::Numbered(9))); });
  run.Type("y\r");
  run.ThenShows(testkit::ThenPrompt(testkit::ShownQuestion(last, 1), testkit::WhichFieldPrompt, 1));
  run.Type("7\r");
  run.RunToReport("Permission denied", 70);
  EXPECT_EQ(run.files().Calls(testkit::Call::Pwrite), 3);
  EXPECT_EQ(FileBytes(), testkit::WithRecord(FullList, 2, testkit::Numbered(9)));
}

// A fault at each file step of the three flows ends in its report and leaves whole records:
// what was written before the fault stays, nothing else changes.
TEST_F(QuestionEditorTest, FaultAtEachFileStepEndsInItsReport) {
  using testkit::Call;
  // Record 3 is the adder's free slot; the viewer and the field editor work on record 2.
  const std::string file =
      testkit::WithRecord(testkit::Records(4, testkit::Numbered), 3, testkit::BlankRecord(3));
  const std::string edited =
      testkit::WithRecord(file, 2, testkit::Filled(2, {"NEW", "A 2", "B 2", "C 2", "D 2", "C"}));
  const std::string added =
      testkit::WithRecord(file, 3, testkit::Filled(3, {"Q", "A", "B", "C", "D", "b"}));
  struct Case {
    const char* step;
    std::string keys;
    Call call;
    int nth;
    int err;
    const char* message;
    int status;
    const std::string& after;
  };
  const std::string view = "1\r2\r\r0\r";
  const std::string edit = "2\r2\r1\rNEW\rn\r";
  const std::string add = "3\rQ\rA\rB\rC\rD\rb\rn\r";
  const Case Cases[] = {
      {"viewer open", view, Call::Open, 1, EIO, "Device I/O error", 57, file},
      {"viewer read", view, Call::Pread, 1, EIO, "Device I/O error", 57, file},
      {"viewer close", view, Call::Close, 1, EIO, "Device fault", 25, file},
      {"field editor open", edit, Call::Open, 1, ENOTDIR, "Path not found", 76, file},
      {"field editor read", edit, Call::Pread, 1, ENXIO, "Device unavailable", 68, file},
      {"field editor write", edit, Call::Pwrite, 1, ENOSPC, "Disk full", 61, file},
      {"field editor close", edit, Call::Close, 1, EIO, "Device fault", 25, edited},
      {"adder open", add, Call::Open, 1, ENOMEM, "Out of memory", 7, file},
      {"adder search", add, Call::Pread, 2, EIO, "Device I/O error", 57, file},
      {"adder write", add, Call::Pwrite, 1, EIO, "Device fault", 25, file},
      {"adder close", add, Call::Close, 1, EBADF, "Path/File access error", 75, added},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.step);
    WriteFile(file);
    EditorRun run;
    run.files().FailAt(c.call, c.nth, c.err);
    run.Type(c.keys);
    run.RunToReport(c.message, c.status);
    EXPECT_EQ(FileBytes(), c.after);
  }
}

// A write that extends the file and runs out of room takes back what it added.
TEST_F(QuestionEditorTest, ShortWritePastTheEndLeavesTheFileAsItWas) {
  const std::string three = testkit::Records(3, testkit::Numbered);
  WriteFile(three);
  EditorRun run;
  // Part of the record goes out, then the disk is full.
  run.files().ShortAt(testkit::Call::Pwrite, 1, 100);
  run.files().FailAt(testkit::Call::Pwrite, 2, ENOSPC);
  run.Type("2\r5\r1\rNEW\r");
  run.RunToReport("Disk full", 61);
  EXPECT_EQ(FileBytes(), three);
}

}  // namespace
