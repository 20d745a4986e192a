// bankedit with its standard streams moved off the terminal: lines read from a file, the
// dialogue written to a file as plain text, and runs with no controlling terminal at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/headless_run.h"

namespace testkit {
namespace {

// The dialogue as written to a redirected standard output.
const std::string StartMenuText = PlainText(StartMenuScreen);
const std::string WarningText = PlainText(ListMakerWarning);
const std::string CreatedText = PlainText(ListCreated);

class BankeditRedirectTest : public BankeditTest {
 protected:
  PtyOptions StdinFrom(const std::string& input) {
    dir_.Write("input.txt", input);
    PtyOptions options;
    options.stdin_from.path = (dir_ / "input.txt").string();
    return options;
  }
  PtyOptions StdoutToFile() {
    PtyOptions options;
    options.stdout_to.path = (dir_ / "output.txt").string();
    return options;
  }
  std::string Output() const { return dir_.Read("output.txt"); }
};

TEST_F(BankeditRedirectTest, LinesFromAFileEndWithCrLfCrOrLf) {
  for (const char* end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    std::filesystem::remove(QuestionFile());
    PtySession s(Spec(), StdinFrom(std::string("2") + end + "y" + end));
    ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
    EXPECT_TRUE(TerminalShows(s, ListCreated));
    ASSERT_TRUE(std::filesystem::exists(QuestionFile()));
    EXPECT_EQ(std::filesystem::file_size(QuestionFile()), BlankListRecords * RecordSize);
  }
}

TEST_F(BankeditRedirectTest, InputThatEndsEarlyIsAFatalErrorWithoutAKeyWait) {
  PtySession s(Spec(), StdinFrom("2\n"));
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(62));
  EXPECT_EQ(FatalReportOnScreen(s), "Input past end of file") << s.ScreenDump();
  EXPECT_FALSE(s.Contains(HitAnyKey));
  EXPECT_FALSE(std::filesystem::exists(QuestionFile()));
}

TEST_F(BankeditRedirectTest, OutputToAFileIsThePlainDialogueAndTheScreenShowsTheEcho) {
  PtySession s(Spec(), StdoutToFile());
  ASSERT_TRUE(WaitForRawMode(s));
  s.Send("3\r");
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_EQ(Output(), StartMenuText + "3\r\n");
  EXPECT_TRUE(s.Contains("3")) << s.ScreenDump();
  for (const char* printed : {"TRIVIA", "==>", "EXIT"}) {
    EXPECT_FALSE(s.Contains(printed)) << printed << "\n" << s.ScreenDump();
  }
}

TEST_F(BankeditRedirectTest, FatalReportGoesToTheOutputFileWithoutAKeyWait) {
  std::filesystem::create_directory(QuestionFile());
  PtySession s(Spec(), StdoutToFile());
  ASSERT_TRUE(WaitForRawMode(s));
  s.Send("2\ry\r");
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(75));
  const std::string out = Output();
  const std::string dialogue = StartMenuText + "2\r\n" + WarningText + "y\r\n";
  ASSERT_EQ(out.substr(0, dialogue.size()), dialogue);
  EXPECT_EQ(FatalReportInText(out.substr(dialogue.size())), "Path/File access error");
  EXPECT_FALSE(s.Contains(HitAnyKey));
}

TEST_F(BankeditRedirectTest, HeadlessRunWritesThePlainDialogue) {
  HeadlessOptions options;
  options.input = "2\ny\n";
  const HeadlessResult r = HeadlessRun(Spec(), options);
  ASSERT_EQ(r.status, ProcessStatus::Exited(0)) << r.err;
  EXPECT_EQ(r.out, StartMenuText + "2\r\n" + WarningText + "y\r\n" + CreatedText);
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(std::filesystem::exists(QuestionFile()));
  EXPECT_EQ(std::filesystem::file_size(QuestionFile()), BlankListRecords * RecordSize);
}

// `cat answers | bankedit | tee transcript` on a terminal, viewing a record whose question would
// set the terminal's title and turn on mouse tracking and bracketed paste, and a record of zero
// bytes: the transcript is UTF-8 text with those codes as their glyphs and CR LF its only control
// bytes, and none of the record's sequences reaches the terminal through the pipe.
TEST_F(BankeditRedirectTest, ABanksControlBytesReachNeitherThePipeNorTheTerminal) {
  const std::string hostile = "\x1b]2;PWNED\x07\x1b[?1000h\x1b[?2004h";
  dir_.Write("QUESTION.DAT", Filled(1, {hostile, "A", "B", "C", "D", "A"}) +
                                 std::string(RecordSize, '\0') + Numbered(3));
  dir_.Write("answers.txt", "1\n\n1\n1\n\n2\n\n0\n4\n");
  ChildSpec child = Spec();
  child.argv = {"/bin/sh", "-c", "cat answers.txt | \"$0\" | tee transcript.txt", BANKEDIT_PATH};
  PtySession s(child);
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0)) << s.ScreenDump();
  const std::string out = dir_.Read("transcript.txt");
  EXPECT_NE(out.find("   1. QUESTION: \u2190]2;PWNED\u2022\u2190[?1000h\u2190[?2004h" +
                     std::string(60 - hostile.size(), ' ') + "\r\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("   1. QUESTION: " + std::string(60, ' ') + "\r\n"), std::string::npos) << out;
  // Each CR LF taken out, no control byte is left.
  std::string text;
  for (std::size_t at = 0; at < out.size(); ++at) {
    if (out.compare(at, 2, "\r\n") == 0) {
      ++at;
    } else {
      text += out[at];
    }
  }
  EXPECT_EQ(std::count_if(text.begin(), text.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }),
            0);
  for (const std::string_view sequence : {"\x1b]", "\x07", "\x1b[?1000h", "\x1b[?2004h"}) {
    EXPECT_EQ(s.Raw().find(sequence), std::string::npos)
        << testing::PrintToString(std::string(sequence));
  }
  EXPECT_EQ(s.Raw().find('\0'), std::string::npos);
}

TEST_F(BankeditRedirectTest, HeadlessRunWithNoInputEndsWithTheReport) {
  HeadlessOptions options;
  options.stdin_mode = StdinMode::DevNull;
  const HeadlessResult r = HeadlessRun(Spec(), options);
  ASSERT_EQ(r.status, ProcessStatus::Exited(62)) << r.err;
  ASSERT_EQ(r.out.substr(0, StartMenuText.size()), StartMenuText);
  EXPECT_EQ(FatalReportInText(r.out.substr(StartMenuText.size())), "Input past end of file");
}

TEST_F(BankeditRedirectTest, HeadlessRunWithStdinClosedSaysSoInOneLine) {
  HeadlessOptions options;
  options.stdin_mode = StdinMode::Closed;
  const HeadlessResult r = HeadlessRun(Spec(), options);
  ASSERT_TRUE(r.status.exited()) << r.status;
  EXPECT_NE(r.status.value, 0);
  EXPECT_EQ(r.out, "");
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_FALSE(std::filesystem::exists(QuestionFile()));
}

}  // namespace
}  // namespace testkit
