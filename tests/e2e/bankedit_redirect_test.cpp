// bankedit with its standard streams moved off the terminal: lines read from a file, the
// dialogue written to a file as plain text, and runs with no controlling terminal at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/headless_run.h"

namespace testkit {
namespace {


// The dialogue as plain text: the lines each end with CR LF; the prompt ends the text.
std::string Lines(const std::vector<std::string>& lines, std::string_view prompt) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text + std::string(prompt);
}

const std::string kStartMenuText = Lines(
    {
        "",
        "",
        "",
        "                 TRIVIA QUESTION EDITOR AND LIST MAKER",
        "                 -------------------------------------",
        "",
        "",
        "                      1. TRIVIA QUESTION EDITOR",
        "                      2. MAKE A NEW TRIVIA LIST",
        "                      3. EXIT PROGRAM",
    },
    kStartPrompt);

const std::string kWarningText = Lines(
    {
        "                      TRIVIA LIST MAKER ",
        "                      -----------------",
        "",
        "          THIS PROGRAM WILL MAKE A NEW QUESTION.DAT FILE ",
        "          SO THAT YOU MAY ADD NEW ZANDORO QUESTIONS ",
        "",
        "  IF YOU RUN THIS PROGRAM WITHIN YOUR CURRENT GAME DIRECTORY IT WILL",
        "           DELETE ALL EXISTING QUESTIONS FOR ZANDORO",
        "",
        "       RENAME YOUR QUESTION.DAT FILE QUESTION.OLD THEN RUN THIS!",
        "",
        "",
        "      PLEASE READ THE INSTRUCTION FOR CREATING TRIVIA LISTS!",
        "",
        "",
    },
    "              DO YOU WISH TO CONTINUE (Y/N)? ");

const std::string kCreatedText = Lines(
    {
        "         A NEW BLANK TRIVIA LIST HAS BEEN CREATED!",
        "  USE QUESTION EDITOR OPTION TO ADD THE NEW QUESTIONS!",
    },
    "");

// The fatal report as written to a redirected standard output.
const std::regex kReportText("\r\n(.*) in module BANKEDIT at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");

// The report somewhere on the screen: the message, or "" when there is none.
std::string ReportOnScreen(const PtySession& s) {
  static const std::regex line("^(.*) in module BANKEDIT at address [0-9A-F]{4}:[0-9A-F]{4} *$");
  for (int row = 1; row <= 25; ++row) {
    std::smatch match;
    const std::string text = s.RowText(row);
    if (std::regex_match(text, match, line)) return match[1];
  }
  return "";
}

bool ScreenContains(const PtySession& s, std::string_view text) {
  for (int row = 1; row <= 25; ++row) {
    if (s.RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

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
    EXPECT_EQ(s.RowTextTrimmed(1), "         A NEW BLANK TRIVIA LIST HAS BEEN CREATED!");
    ASSERT_TRUE(std::filesystem::exists(QuestionFile()));
    EXPECT_EQ(std::filesystem::file_size(QuestionFile()), kBlankListRecords * kRecordSize);
  }
}

TEST_F(BankeditRedirectTest, InputThatEndsEarlyIsAFatalErrorWithoutAKeyWait) {
  PtySession s(Spec(), StdinFrom("2\n"));
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(62));
  EXPECT_EQ(ReportOnScreen(s), "Input past end of file") << s.ScreenDump();
  EXPECT_FALSE(ScreenContains(s, kHitAnyKey));
  EXPECT_FALSE(std::filesystem::exists(QuestionFile()));
}

TEST_F(BankeditRedirectTest, OutputToAFileIsThePlainDialogueAndTheScreenShowsTheEcho) {
  PtySession s(Spec(), StdoutToFile());
  ASSERT_TRUE(WaitForRawMode(s));
  s.Send("3\r");
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_EQ(Output(), kStartMenuText + "3\r\n");
  EXPECT_TRUE(ScreenContains(s, "3")) << s.ScreenDump();
  for (const char* printed : {"TRIVIA", "==>", "EXIT"}) {
    EXPECT_FALSE(ScreenContains(s, printed)) << printed << "\n" << s.ScreenDump();
  }
}

TEST_F(BankeditRedirectTest, FatalReportGoesToTheOutputFileWithoutAKeyWait) {
  std::filesystem::create_directory(QuestionFile());
  PtySession s(Spec(), StdoutToFile());
  ASSERT_TRUE(WaitForRawMode(s));
  s.Send("2\ry\r");
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(75));
  const std::string out = Output();
  const std::string dialogue = kStartMenuText + "2\r\n" + kWarningText + "y\r\n";
  ASSERT_EQ(out.substr(0, dialogue.size()), dialogue);
  std::smatch match;
  const std::string report = out.substr(dialogue.size());
  ASSERT_TRUE(std::regex_match(report, match, kReportText)) << report;
  EXPECT_EQ(match[1], "Path/File access error");
  EXPECT_FALSE(ScreenContains(s, kHitAnyKey));
}

TEST_F(BankeditRedirectTest, HeadlessRunWritesThePlainDialogue) {
  HeadlessOptions options;
  options.input = "2\ny\n";
  const HeadlessResult r = HeadlessRun(Spec(), options);
  ASSERT_EQ(r.status, ProcessStatus::Exited(0)) << r.err;
  EXPECT_EQ(r.out, kStartMenuText + "2\r\n" + kWarningText + "y\r\n" + kCreatedText);
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(std::filesystem::exists(QuestionFile()));
  EXPECT_EQ(std::filesystem::file_size(QuestionFile()), kBlankListRecords * kRecordSize);
}

TEST_F(BankeditRedirectTest, HeadlessRunWithNoInputEndsWithTheReport) {
  HeadlessOptions options;
  options.stdin_mode = StdinMode::kDevNull;
  const HeadlessResult r = HeadlessRun(Spec(), options);
  ASSERT_EQ(r.status, ProcessStatus::Exited(62)) << r.err;
  ASSERT_EQ(r.out.substr(0, kStartMenuText.size()), kStartMenuText);
  std::smatch match;
  const std::string report = r.out.substr(kStartMenuText.size());
  ASSERT_TRUE(std::regex_match(report, match, kReportText)) << report;
  EXPECT_EQ(match[1], "Input past end of file");
}

TEST_F(BankeditRedirectTest, HeadlessRunWithStdinClosedSaysSoInOneLine) {
  HeadlessOptions options;
  options.stdin_mode = StdinMode::kClosed;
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
