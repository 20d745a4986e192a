// bankedit scripted: `bankedit < answers > transcript`, on a terminal and with none. A whole
// session (a new list, three questions added, one viewed) compared byte for byte with the
// transcript it must write and the QUESTION.DAT it must leave; scripts that end early; the key
// codes of a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/headless_run.h"

namespace testkit {
namespace {

using Lines = std::vector<std::string>;

// `lines`, each followed by `end`.
std::string Joined(const Lines& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The first run makes a new list.
const Lines MakeListAnswers = {"2", "y"};
// The second adds three questions (one answer refused on the way, one question holding the
// CP437 code 0x82), views question 2, goes back to the menu and quits.
const Lines ToAdder = {"1", "", "3"};
const Lines Question1 = {"WHAT IS 2+2", "THREE", "FOUR, FIVE", "FOUR", "FIVE", "SIX", "B", "y"};
const Lines Question2 = {"CAF\x82 COLOUR", "BLACK", "BROWN", "WHITE", "GREEN", "B", "Y"};
const Lines Question3 = {"LAST ONE", "1", "2", "3", "4", "D", "n"};
const Lines ViewAndQuit = {"1", "2", "", "0", "4"};
const Lines SessionAnswers = ToAdder + Question1 + Question2 + Question3 + ViewAndQuit;

// What the two runs write to standard output, UTF-8 with CR LF after every line.
const Lines StartMenuLines = {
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
};

const Lines MakeListTranscript =
    StartMenuLines + Lines{
                         "                      ==>? 2",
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
                         "              DO YOU WISH TO CONTINUE (Y/N)? y",
                         "         A NEW BLANK TRIVIA LIST HAS BEEN CREATED!",
                         "  USE QUESTION EDITOR OPTION TO ADD THE NEW QUESTIONS!",
                     };

// The editor menu, answered with `answer`.
Lines EditorMenu(const std::string& answer) {
  return {
      "",
      "",
      "TRIVIA EDITOR MENU",
      "                        --------------------",
      "",
      "                         1.  VIEW QUESTION                     ",
      "                         2.  EDIT QUESTION",
      "                         3.  ADD NEW QUESTION",
      "                         4.  QUIT",
      "",
      "                                => " + answer,
  };
}

std::string Blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

const Lines SessionTranscript =
    StartMenuLines +
    Lines{
        "                      ==>? 1",
        "",
        "                       TRIVIA QUESTION EDITOR",
        "                       ----------------------",
        "",
        "",
        "",
        "  THIS PROGRAM WILL ALLOW YOU TO VIEW OR ADD QUESTIONS TO THE GAME OF ",
        "  ZANDORO.  PLEASE FOLLOW THE INSTRUCTIONS THAT CAME WITH THE",
        "  PROGRAM AND ADHERE TO THE GUIDELINES FOR QUESTION CONSTRUCTION.",
        "",
        "",
        "",
        "                      <PRESS ENTER TO CONTINUE>",
    } +
    EditorMenu("3") +
    Lines{
        "",
        "",
        " NEW QUESTION : WHAT IS 2+2",
        " NEW A: THREE",
        " NEW B: FOUR, FIVE",
        "",
        "Redo from start",
        " NEW B: FOUR",
        " NEW C: FIVE",
        " NEW D: SIX",
        " NEW ANSWER: B",
        "",
        " ADD ANOTHER QUESTION (Y/N) ? y",
        "",
        "",
        " NEW QUESTION : CAF\u00E9 COLOUR",  // code 0x82 as its glyph in UTF-8
        " NEW A: BLACK",
        " NEW B: BROWN",
        " NEW C: WHITE",
        " NEW D: GREEN",
        " NEW ANSWER: B",
        "",
        " ADD ANOTHER QUESTION (Y/N) ? Y",
        "",
        "",
        " NEW QUESTION : LAST ONE",
        " NEW A: 1",
        " NEW B: 2",
        " NEW C: 3",
        " NEW D: 4",
        " NEW ANSWER: D",
        "",
        " ADD ANOTHER QUESTION (Y/N) ? n",
    } +
    EditorMenu("1") +
    Lines{
        "",
        "ENTER THE QUESTION TO VIEW (1 TO 500) => 2",
        "",
        "",
        "   QUESTION # 2",
        "",
        "   1. QUESTION: CAF\u00E9 COLOUR" + Blanks(60 - 11),
        "",
        "      ANSWERS",
        "   2. A: BLACK" + Blanks(55),
        "   3. B: BROWN" + Blanks(55),
        "   4. C: WHITE" + Blanks(55),
        "   5. D: GREEN" + Blanks(55),
        "",
        "   6. CORRECT ANSWER: B",
        "",
        "",
        "                <PRESS ENTER TO CONTINUE>",
        "",
        "ENTER THE QUESTION TO VIEW (1 TO 500) => 0",
    } +
    EditorMenu("4");

// QUESTION.DAT after the two runs: the three questions in slots 1 to 3, the rest of the new list
// blank.
std::string SessionFile() {
  std::string bytes = Filled(1, {"WHAT IS 2+2", "THREE", "FOUR", "FIVE", "SIX", "B"}) +
                      Filled(2, {"CAF\x82 COLOUR", "BLACK", "BROWN", "WHITE", "GREEN", "B"}) +
                      Filled(3, {"LAST ONE", "1", "2", "3", "4", "D"});
  for (int n = 4; n <= static_cast<int>(BlankListRecords); ++n) bytes += BlankRecord(n);
  return bytes;
}

// The transcript `lines` up to the first `prompt` in it, the prompt included.
std::string UpTo(const Lines& lines, const std::string& prompt) {
  const std::string text = Joined(lines, "\r\n");
  return text.substr(0, text.find(prompt) + prompt.size());
}

// The same records, or the first one that differs (a whole file in a message would be 150 kB).
testing::AssertionResult SameRecords(const std::string& got, const std::string& want) {
  for (std::size_t at = 0; at < std::max(got.size(), want.size()); at += RecordSize) {
    const std::string a = at < got.size() ? got.substr(at, RecordSize) : "";
    const std::string b = at < want.size() ? want.substr(at, RecordSize) : "";
    if (a != b) {
      return testing::AssertionFailure()
             << "record " << at / RecordSize + 1 << " is " << testing::PrintToString(a) << ", not "
             << testing::PrintToString(b);
    }
  }
  return testing::AssertionSuccess();
}

class BankeditScriptTest : public BankeditTest {
 protected:
  // One run on the pty with both standard streams redirected to files: its status and
  // what it wrote to standard output.
  struct Run {
    ProcessStatus status;
    std::string out;
  };
  Run OnTerminal(const std::string& answers) {
    dir_.Write("answers.txt", answers);
    PtyOptions options;
    options.stdin_from.path = (dir_ / "answers.txt").string();
    options.stdout_to.path = (dir_ / "transcript.txt").string();
    PtySession s(Spec(), options);
    const ProcessStatus status = s.WaitExit();
    // Neither stream is the terminal: the dialogue and the typed lines are not shown on it.
    EXPECT_FALSE(s.Contains("TRIVIA")) << s.ScreenDump();
    EXPECT_FALSE(s.Contains(HitAnyKey)) << s.ScreenDump();
    return {status, dir_.Read("transcript.txt")};
  }
  HeadlessResult Headless(const std::string& answers, StdinMode mode = StdinMode::File) {
    HeadlessOptions options;
    options.stdin_mode = mode;
    options.input = answers;
    return HeadlessRun(Spec(), options);
  }
};

TEST_F(BankeditScriptTest, SessionOnATerminalWritesItsTranscript) {
  const Run list = OnTerminal(Joined(MakeListAnswers, "\r\n"));
  ASSERT_EQ(list.status, ProcessStatus::Exited(0));
  EXPECT_EQ(list.out, Joined(MakeListTranscript, "\r\n"));
  const Run session = OnTerminal(Joined(SessionAnswers, "\r\n"));
  ASSERT_EQ(session.status, ProcessStatus::Exited(0));
  EXPECT_EQ(session.out, Joined(SessionTranscript, "\r\n"));
  EXPECT_TRUE(SameRecords(FileBytes(), SessionFile()));
}

TEST_F(BankeditScriptTest, SessionWithoutATerminalLeavesItsQuestionFile) {
  const HeadlessResult list = Headless(Joined(MakeListAnswers, "\n"), StdinMode::Pipe);
  ASSERT_EQ(list.status, ProcessStatus::Exited(0)) << list.err;
  EXPECT_EQ(list.out, Joined(MakeListTranscript, "\r\n"));
  const HeadlessResult session = Headless(Joined(SessionAnswers, "\n"));
  ASSERT_EQ(session.status, ProcessStatus::Exited(0)) << session.err;
  EXPECT_EQ(session.err, "");
  EXPECT_EQ(session.out, Joined(SessionTranscript, "\r\n"));
  EXPECT_TRUE(SameRecords(FileBytes(), SessionFile()));
}

// A script that ends before the dialogue does: "Input past end of file", status 62, and
// QUESTION.DAT as it was (the question being typed is not written).
TEST_F(BankeditScriptTest, ScriptThatEndsEarlyIsAFatalError) {
  const struct {
    const char* name;
    std::string answers;
    std::string transcript;  // before the report
  } cases[] = {
      {"at the start menu", "", UpTo(SessionTranscript, "==>? ")},
      {"in the middle of a line", "1\n\n3\nWHAT IS", UpTo(SessionTranscript, " NEW QUESTION : ")},
      {"in the adder", "1\n\n3\nWHAT IS 2+2\nTHREE\n", UpTo(SessionTranscript, " NEW B: ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write("QUESTION.DAT", Records(501, BlankRecord));
    const HeadlessResult r = Headless(c.answers);
    ASSERT_EQ(r.status, ProcessStatus::Exited(62)) << r.err;
    ASSERT_EQ(r.out.substr(0, c.transcript.size()), c.transcript);
    EXPECT_EQ(FatalReportInText(r.out.substr(c.transcript.size())), "Input past end of file");
    EXPECT_TRUE(SameRecords(FileBytes(), Records(501, BlankRecord)));
  }
}

// A script holds key codes: each byte is the key with that code, whatever a terminal would send
// with it. Here they answer the list maker's Y/N question: Y blanks the list, anything else
// leaves no file.
TEST_F(BankeditScriptTest, ScriptBytesAreKeyCodes) {
  const struct {
    const char* name;
    std::string answers;
    bool made;
  } cases[] = {
      {"Ctrl-H deletes the character before it", "2\rn\x08y\r", true},
      {"127 is the glyph, not Backspace", "2\ryy\x7f\r", false},
      {"Esc then y is no Alt-y", "2\r\x1by\r", true},
      {"bytes 128-255 are typed as they are", "2\ry\xc3\xa9\x08\x08\r", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(QuestionFile());
    const HeadlessResult r = Headless(c.answers);
    ASSERT_EQ(r.status, ProcessStatus::Exited(0)) << r.err;
    EXPECT_EQ(std::filesystem::exists(QuestionFile()), c.made);
  }
}

// Esc in a script clears the line typed so far: "abc" is gone and the answer is "y".
TEST_F(BankeditScriptTest, EscClearsTheLine) {
  const HeadlessResult r = Headless("2\rabc\x1by\r");
  ASSERT_EQ(r.status, ProcessStatus::Exited(0)) << r.err;
  EXPECT_EQ(r.out, Joined(MakeListTranscript, "\r\n"));
  ASSERT_TRUE(std::filesystem::exists(QuestionFile()));
  EXPECT_TRUE(SameRecords(FileBytes(), Records(501, BlankRecord)));
}

}  // namespace
}  // namespace testkit
