// Two of the tools at work on one bank at once, as a sysop with two terminals runs them: each run
// is stopped where the other can meet it (at a prompt, or by the fault shim's SIGSTOP at a chosen
// call), the other runs, then the first goes on. Whatever a tool reported as written is in the
// bank at the end; a question that could not be written is reported, never dropped in silence.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/headless_run.h"

namespace testkit {
namespace {

const std::string CsvHeader = "number,question,a,b,c,d,answer\r\n";

// The record an imported row "N,TEXT,a,b,c,d,A" (or one without a number, put in slot n) makes.
std::string Imported(int n, const std::string& text) {
  return Filled(static_cast<std::int16_t>(n), {text, "a", "b", "c", "d", "A"});
}

class TwoProgramsTest : public BankeditTest {
 protected:
  // bankedit with `args`, the fault shim stopping or failing the calls of `faults`.
  ChildSpec CommandSpec(std::vector<std::string> args, const std::vector<Fault>& faults) const {
    ChildSpec child = faults.empty() ? Spec() : FaultySpec(faults);
    child.argv.insert(child.argv.end(), args.begin(), args.end());
    return child;
  }

  // `csv` imported to the end, with no terminal.
  HeadlessResult Import(const std::string& name, const std::string& csv) const {
    dir_.Write(name, CsvHeader + csv);
    return HeadlessRun(CommandSpec({"--import", name}, {}));
  }
};

testing::AssertionResult WaitStopped(PtySession& s) {
  return WaitUntil(
      s, [&] { return ProcessState(s.pid()) == 'T'; }, "the run stopped");
}

// An editor waits at a prompt, holding the bank open; another tool runs to its end meanwhile,
// replacing the bank (--import) or rewriting it in place (the list maker). The editor's next
// write is refused ("Permission denied"), and the bank is what the other tool left.
TEST_F(TwoProgramsTest, AnEditorNeverWritesOverWhatAnotherToolDidMeanwhile) {
  struct Case {
    const char* name;
    std::string to_prompt;    // from the start menu to the prompt the editor waits at
    std::string_view prompt;  // its text
    bool list_maker;          // the other tool: the list maker, else --import
    std::string then;         // typed once the other tool has ended
  };
  const Case cases[] = {
      {"adder, the bank replaced", "1\r\r3\r", FieldPrompts[0], false, "Q\rA\rB\rC\rD\ra\r"},
      {"field editor, the bank replaced", "1\r\r2\r1\r", WhichFieldPrompt, false, "2\rNEW A\r"},
      {"field editor, the question blanked", "1\r\r2\r1\r", WhichFieldPrompt, true, "2\rNEW A\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string old = Records(3, [](int n) { return n == 1 ? Numbered(1) : BlankRecord(n); });
    dir_.Write("QUESTION.DAT", old);
    PtySession editor(Spec());
    ASSERT_TRUE(WaitForStartMenu(editor));
    editor.Send(c.to_prompt);
    ASSERT_TRUE(editor.WaitForScreenContains(c.prompt));
    if (c.list_maker) {
      PtySession other(Spec());
      ASSERT_TRUE(ConfirmListMaker(other));
      ASSERT_EQ(other.WaitExit(), ProcessStatus::Exited(0));
    } else {
      const HeadlessResult other = Import("in.csv", "1,IMPORTED,a,b,c,d,A\r\n");
      ASSERT_EQ(other.status, ProcessStatus::Exited(0)) << other.err;
    }
    const std::string left = FileBytes();
    ASSERT_NE(left, old);
    editor.Send(c.then);
    ExpectEditorReport(editor, "Permission denied", 70);
    EXPECT_EQ(FileBytes(), left);
  }
}

// Two adders find the same empty slot; the first to write takes it, the second writes its
// question into the next empty one, or shows the list-full screen when none is left.
TEST_F(TwoProgramsTest, TwoAddersAtOnceKeepBothQuestionsOrSayTheListIsFull) {
  struct Case {
    const char* name;
    int slots;  // the records of the bank; only the last is empty
    bool room;  // the bank gets one more record: the second adder's slot
  };
  const Case cases[] = {
      {"room for both", 2, true},
      {"one slot left", 500, false},
  };
  const std::vector<std::string> first = {"FIRST", "A1", "B1", "C1", "D1", "a"};
  const std::vector<std::string> second = {"SECOND", "A2", "B2", "C2", "D2", "b"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bank = Records(c.slots - 1, Numbered) + BlankRecord(c.slots);
    if (c.room) bank += BlankRecord(c.slots + 1);
    dir_.Write("QUESTION.DAT", bank);
    PtySession a(Spec());
    PtySession b(Spec());
    for (PtySession* s : {&a, &b}) {
      ASSERT_TRUE(OpenEditorMenu(*s));
      s->Send("3\r");
      ASSERT_TRUE(s->WaitForScreenContains(FieldPrompts[0]));
    }
    for (const std::string& answer : first) a.Send(answer + "\r");
    ASSERT_TRUE(WaitForScreen(a, AddedQuestion(first)));
    for (const std::string& answer : second) b.Send(answer + "\r");
    ASSERT_TRUE(WaitForScreen(b, c.room ? AddedQuestion(second) : ListFullScreen));
    a.Send("n\r4\r");
    b.Send(c.room ? "n\r4\r" : "\r4\r");
    EXPECT_EQ(a.WaitExit(), ProcessStatus::Exited(0));
    EXPECT_EQ(b.WaitExit(), ProcessStatus::Exited(0));
    const auto added = [](int n, const std::vector<std::string>& f) {
      return Filled(static_cast<std::int16_t>(n), {f[0], f[1], f[2], f[3], f[4], f[5]});
    };
    bank = WithRecord(bank, c.slots, added(c.slots, first));
    if (c.room) bank = WithRecord(bank, c.slots + 1, added(c.slots + 1, second));
    EXPECT_EQ(FileBytes(), bank);
  }
}

// The first --import is stopped once it has read the bank, holding its lock; the second, started
// then, stops after its first try at the lock (or, where none is taken, runs to its end). Once the
// first has put its bank in place the second reads that one: both rows' questions are in the bank.
TEST_F(TwoProgramsTest, TwoImportsAtOnceKeepBothQuestions) {
  const std::string old = Records(501, BlankRecord);
  dir_.Write("QUESTION.DAT", old);
  dir_.Write("a.csv", CsvHeader + ",FROM A,a,b,c,d,A\r\n");
  dir_.Write("b.csv", CsvHeader + ",FROM B,a,b,c,d,A\r\n");
  PtySession a(CommandSpec({"--import", "a.csv"}, {{Op::Pread, "SIGSTOP", 1}}));
  ASSERT_TRUE(WaitStopped(a));
  PtySession b(CommandSpec({"--import", "b.csv"}, {{Op::Flock, "SIGSTOP", 1}}));
  ASSERT_TRUE(WaitUntil(
      b, [&] { return b.ended() || ProcessState(b.pid()) == 'T'; },
      "the second import stopped at the lock, or ended"));
  ::kill(a.pid(), SIGCONT);
  EXPECT_EQ(a.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_TRUE(a.Contains("a.csv: 1 question written (1 new, into slot 1)"));
  if (!b.ended()) ::kill(b.pid(), SIGCONT);
  EXPECT_EQ(b.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_TRUE(b.Contains("b.csv: 1 question written (1 new, into slot 2)"));
  EXPECT_EQ(FileBytes(),
            WithRecord(WithRecord(old, 1, Imported(1, "FROM A")), 2, Imported(2, "FROM B")));
}

// A second --import that cannot get the lock within its wait says the bank is busy and writes
// nothing; the first, held meanwhile, then writes its own.
TEST_F(TwoProgramsTest, AnImportThatFindsTheBankBusyWritesNothingAndSaysSo) {
  const std::string old = Records(501, BlankRecord);
  dir_.Write("QUESTION.DAT", old);
  dir_.Write("a.csv", CsvHeader + ",FROM A,a,b,c,d,A\r\n");
  PtySession a(CommandSpec({"--import", "a.csv"}, {{Op::Pread, "SIGSTOP", 1}}));
  ASSERT_TRUE(WaitStopped(a));
  const HeadlessResult b = Import("b.csv", ",FROM B,a,b,c,d,A\r\n");
  EXPECT_EQ(b.status, ProcessStatus::Exited(2));
  EXPECT_EQ(b.err,
            "bankedit: QUESTION.DAT: bank is busy: another program holds its lock; nothing done\n");
  EXPECT_EQ(b.out, "");
  EXPECT_EQ(FileBytes(), old);
  ::kill(a.pid(), SIGCONT);
  EXPECT_EQ(a.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_EQ(FileBytes(), WithRecord(old, 1, Imported(1, "FROM A")));
}

}  // namespace
}  // namespace testkit
