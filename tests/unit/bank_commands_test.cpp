// The whole-bank commands as the program runs them, in a directory of their own: the command
// line, every problem of a bad CSV with its exact message and the bank untouched, an import over
// a bank, and each failing file step through the seam leaving the old bank as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "bankedit/commands/bank_csv.h"
#include "bankedit/commands/bank_update.h"
#include "bankedit/commands/command_line.h"
#include "bankedit/questions/question_record.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace testkit {
namespace {

using bankedit::CommandKind;
using bankedit::RecordSize;

constexpr const char* Bank = "QUESTION.DAT";

// A record with its own texts, padded with blanks.
std::string Question(int n, std::string_view text, char answer = 'A') {
  bankedit::QuestionRecord record;
  record.SetQuestionNo(static_cast<std::int16_t>(n));
  record.StoreField(bankedit::Field::QuestionText, text);
  for (auto field : {bankedit::Field::ChoiceA, bankedit::Field::ChoiceB, bankedit::Field::ChoiceC,
                     bankedit::Field::ChoiceD}) {
    record.StoreField(field, "choice " + std::to_string(n));
  }
  record.StoreField(bankedit::Field::CorrectAnswer, std::string(1, answer));
  return std::string(reinterpret_cast<const char*>(record.bytes().data()), RecordSize);
}

// Records 1 to `count`, each holding a question of its own.
std::string BankOf(int count) {
  std::string bank;
  for (int n = 1; n <= count; ++n) bank += Question(n, "Question " + std::to_string(n));
  return bank;
}

// `bank` laid out to the list maker's 501 records, as an import lays out a bank that ends
// before record 500.
std::string Whole(const std::string& bank) {
  return bank + bankedit::NewBlankList().substr(bank.size());
}

struct Ran {
  int status;
  std::string out;
  std::string err;
};

// Runs bankedit with `args` in the current directory (an InTempDir), standard input from
// `input`, through `fs`.
Ran Bankedit(std::vector<std::string> args, common::FileSystem& fs, std::string_view input = {}) {
  args.insert(args.begin(), "bankedit");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  {
    TempDir streams;
    streams.Write("in", input);
    const int in = ::open((streams / "in").c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open((streams / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    Ran ran{0, {}, {}};
    const bankedit::CommandStreams io{
        .in = in, .out = out, .err = [&ran](std::string_view text) { ran.err += text; }};
    ran.status = bankedit::RunCommand(
        bankedit::ParseCommandLine(static_cast<int>(argv.size()), argv.data()), fs, io);
    ::close(in);
    ::close(out);
    ran.out = streams.Read("out");
    return ran;
  }
}

Ran Bankedit(std::vector<std::string> args, std::string_view input = {}) {
  return Bankedit(std::move(args), common::PosixFileSystem(), input);
}

std::set<std::string> Names(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

const std::string Header = "number,question,a,b,c,d,answer\r\n";

TEST(BankCommandLineTest, EachFormOfTheArguments) {
  struct Case {
    std::vector<const char*> args;
    CommandKind kind;
    std::string file;
    std::string bank = "QUESTION.DAT";
    bool strict = false;
    std::string charset = "";
  };
  const Case cases[] = {
      {{}, CommandKind::Interactive, ""},
      {{"--export", "out.csv"}, CommandKind::Export, "out.csv"},
      {{"--export=-"}, CommandKind::Export, "-"},
      {{"--import", "-"}, CommandKind::Import, "-"},
      {{"--import=a b.csv"}, CommandKind::Import, "a b.csv"},
      {{"--import", "--check"}, CommandKind::Import, "--check"},
      {{"--replace", "x.csv", "--strict"}, CommandKind::Replace, "x.csv", "QUESTION.DAT", true},
      {{"--strict", "--import=x.csv"}, CommandKind::Import, "x.csv", "QUESTION.DAT", true},
      {{"--check"}, CommandKind::Check, ""},
      {{"--help"}, CommandKind::Help, ""},
      {{"-h"}, CommandKind::Help, ""},
      {{"--version"}, CommandKind::Version, ""},
      {{"-V"}, CommandKind::Version, ""},
      {{"--bank", "other.dat"}, CommandKind::Interactive, "", "other.dat"},
      {{"-b", "dir/B.DAT", "--check"}, CommandKind::Check, "", "dir/B.DAT"},
      {{"--check", "-bB.DAT"}, CommandKind::Check, "", "B.DAT"},
      {{"--bank=B.DAT", "--export", "-"}, CommandKind::Export, "-", "B.DAT"},
      {{"--import", "x.csv", "--charset", "WINDOWS-1252"},
       CommandKind::Import,
       "x.csv",
       "QUESTION.DAT",
       false,
       "WINDOWS-1252"},
      {{"--charset=utf-16", "--export", "-"},
       CommandKind::Export,
       "-",
       "QUESTION.DAT",
       false,
       "utf-16"},
      {{"--", "--check"}, CommandKind::BadUsage, ""},
      {{"--"}, CommandKind::Interactive, ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"bankedit"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const bankedit::Command command =
        bankedit::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(command.kind, c.kind);
    EXPECT_EQ(command.file, c.file);
    EXPECT_EQ(command.bank, c.kind == CommandKind::BadUsage ? "QUESTION.DAT" : c.bank);
    EXPECT_EQ(command.strict, c.strict);
    EXPECT_EQ(command.charset, c.charset);
  }
}

// A wrong argument names itself, in the words of the GNU tools, and nothing is run.
TEST(BankCommandLineTest, AWrongArgumentIsNamed) {
  struct Case {
    std::vector<const char*> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"--Check"}, "unrecognized option '--Check'"},
      {{"--bogus=1"}, "unrecognized option '--bogus=1'"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"-hx"}, "invalid option -- 'x'"},
      {{"--export"}, "option '--export' requires an argument"},
      {{"-b"}, "option requires an argument -- 'b'"},
      {{"--check=yes"}, "option '--check' doesn't allow an argument"},
      {{"--export="}, "option '--export' needs a file name"},
      {{"--import", ""}, "option '--import' needs a file name"},
      {{"--bank", "", "--check"}, "option '--bank' needs a file name"},
      {{"--import", "a", "b"}, "extra operand 'b'"},
      {{"--check", "x"}, "extra operand 'x'"},
      {{"QUESTION.DAT"}, "extra operand 'QUESTION.DAT'"},
      {{"-"}, "extra operand '-'"},
      // Control bytes of a word are shown as \xNN: none reaches the terminal.
      {{"--bogus\x1b]2;PWNED\x07"}, "unrecognized option '--bogus\\x1B]2;PWNED\\x07'"},
      {{"--\x1b[?1000h=1"}, "unrecognized option '--\\x1B[?1000h=1'"},
      {{"-h\x1b"}, "invalid option -- '\\x1B'"},
      {{"--check", "\r\n\x7f\xc3\xa9"}, "extra operand '\\x0D\\x0A\\x7F\xc3\xa9'"},
      {{"--help", "--version"}, "options '--help' and '--version' cannot be given together"},
      {{"--check", "--export", "-"}, "options '--check' and '--export' cannot be given together"},
      {{"--check", "--check"}, "option '--check' is given twice"},
      {{"--strict", "--import", "a", "--strict"}, "option '--strict' is given twice"},
      {{"-b", "A", "--bank=B", "--check"}, "option '--bank' is given twice"},
      {{"--export", "a", "--export=b"}, "option '--export' is given twice"},
      {{"-hh"}, "option '--help' is given twice"},
      {{"--strict", "--check"}, "option '--strict' goes with '--import' or '--replace'"},
      {{"--strict"}, "option '--strict' goes with '--import' or '--replace'"},
      {{"--check", "--charset", "UTF-16"},
       "option '--charset' goes with '--import', '--replace' or '--export'"},
      {{"--import", "x", "--charset="}, "option '--charset' needs the name of a character set"},
      {{"--import", "x", "--charset", "NO-SUCH-SET"}, "unknown character set 'NO-SUCH-SET'"},
      // A name that would have iconv change or drop what it cannot convert is none.
      {{"--export", "x", "--charset", "ASCII//TRANSLIT"},
       "unknown character set 'ASCII//TRANSLIT'"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"bankedit"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(c.args));
    const bankedit::Command command =
        bankedit::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(command.kind, CommandKind::BadUsage);
    EXPECT_EQ(command.error, c.error);
    std::vector<std::string> args(c.args.begin(), c.args.end());
    const Ran ran = Bankedit(args);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "bankedit: " + c.error + "\nTry 'bankedit --help' for more information.\n");
  }
}

TEST(BankImportTest, EveryProblemOfABadCsvIsNamedAndNothingIsWritten) {
  struct Case {
    const char* name;
    std::string csv;
    std::string messages;
  };
  const std::string row = "1,Q,a,b,c,d,A\r\n";
  const std::string sixty_one(61, 'q');
  const Case cases[] = {
      {"an empty file", "",
       "in.csv:1:1: the header row number,question,a,b,c,d,answer is missing\n"},
      {"no header", row,
       "in.csv:1:1: the first row must be the header number,question,a,b,c,d,answer\n"},
      {"a header in another order", "question,number,a,b,c,d,answer\r\n",
       "in.csv:1:1: the first row must be the header number,question,a,b,c,d,answer\n"},
      {"numbers outside 1 to 500",
       Header + "0,Q,a,b,c,d,A\r\n501,Q,a,b,c,d,A\r\n-3,Q,a,b,c,d,A\r\nx\x1b\u00e9,Q,a,b,c,d,A\r\n"
                ",Q,a,b,c,d,A\r\n1.5,Q,a,b,c,d,A\r\n 12345678901234567890123 ,Q,a,b,c,d,A\r\n",
       "in.csv:2:1: the number must be a whole number from 1 to 500, not \"0\"\n"
       "in.csv:3:1: the number must be a whole number from 1 to 500, not \"501\"\n"
       "in.csv:4:1: the number must be a whole number from 1 to 500, not \"-3\"\n"
       "in.csv:5:1: the number must be a whole number from 1 to 500, not \"x\\x1B\\xC3\\xA9\"\n"
       // No number is a new question; the 500 questions of this bank leave it no empty slot.
       "in.csv:6:1: no empty slot is left in records 1 to 500 for this new question\n"
       "in.csv:7:1: the number must be a whole number from 1 to 500, not \"1.5\"\n"
       "in.csv:8:1: the number must be a whole number from 1 to 500, not "
       "\" 1234567890123456789...\"\n"},
      // Not a new question: its question is blank. So it looks for no slot in this full bank.
      {"a row without a number or a question", Header + ",,a,b,c,d,A\r\n",
       "in.csv:2:2: a row without a number needs a question\n"},
      {"a number given twice", Header + row + "2,Q,a,b,c,d,A\r\n01,R,a,b,c,d,A\r\n",
       "in.csv:4:1: number 1 is given twice (first on line 2)\n"},
      {"texts over 60 characters", Header + "1," + sixty_one + ",a,b,c,\"" + sixty_one + "\",A\r\n",
       "in.csv:2:3: the question is 61 characters long; 60 at most\n"
       "in.csv:2:71: choice D is 61 characters long; 60 at most\n"},
      {"an answer of two characters", Header + "1,Q,a,b,c,d,AB\r\n",
       "in.csv:2:13: the answer is 2 characters long; 1 at most\n"},
      {"characters code page 437 cannot hold", Header + "1,\u20ACuro,a,\tb,c,d,A\r\n",
       "in.csv:2:3: the question holds \"\u20AC\" (U+20AC), which code page 437 cannot hold\n"
       "in.csv:2:10: choice B holds U+0009, which code page 437 cannot hold\n"},
      {"bytes that are not UTF-8", Header + "1,Q,\xC3(,b,c,d,A\r\n",
       "in.csv:2:5: this file is not UTF-8 (probably Windows-1252): save it as \"CSV UTF-8\", or "
       "give --charset WINDOWS-1252\n"},
      // The next row's line counts the line inside the quotes.
      {"a line break inside a field", Header + "1,Q,a,b,\"c\r\nc\",d,A\r\n2,Q,a,b,c,d,AB\r\n",
       "in.csv:2:9: line break inside choice C\n"
       "in.csv:4:13: the answer is 2 characters long; 1 at most\n"},
      {"rows of six and of eight fields", Header + "1,Q,a,b,c,d\r\n2,Q,a,b,c,d,A,x\r\n",
       "in.csv:2:1: the row has 6 fields; 7 are expected\n"
       "in.csv:3:15: the row has 8 fields; 7 are expected\n"},
      {"a quote inside an unquoted field", Header + "1,Q,a\"b,b,c,d,A\r\n" + row,
       "in.csv:2:5: broken quoting: a double quote inside a field that does not start with one\n"},
      // Columns count characters: the two letters before take four bytes.
      {"text after a closing quote", Header + "1,\u00E9\u00E9,a,\"b\"x,c,d,A\r\n3,Q,a,b,c,d,AB\r\n",
       "in.csv:2:8: broken quoting: text after a closing quote\n"
       "in.csv:3:13: the answer is 2 characters long; 1 at most\n"},
      // Eight and more bytes of glyphs before the problem: three bytes each, then two.
      {"a quote after glyphs of many bytes",
       Header + "1,\u2591\u2591\u2591\u00E9\u00E9\u00E9ab,a\"b,b,c,d,A\r\n",
       "in.csv:2:12: broken quoting: a double quote inside a field that does not start with one\n"},
      {"no closing quote", Header + row + "2,Q,\"a,b,c,d,A\r\n",
       "in.csv:3:5: broken quoting: a quoted field has no closing quote\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InTempDir here;
    const std::string bank = BankOf(500);
    here.dir().Write(Bank, bank);
    here.dir().Write("in.csv", c.csv);
    const Ran ran = Bankedit({"--import", "in.csv"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, c.messages);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(here.dir().Read(Bank), bank);
    EXPECT_EQ(Names(here.dir()), (std::set<std::string>{Bank, "in.csv"}));
  }
}

TEST(BankImportTest, StandardInputIsNamedAndFileNamesShowNoControlBytes) {
  const InTempDir here;
  Ran ran = Bankedit({"--import", "-"}, "x\r\n");
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err,
            "<stdin>:1:1: the first row must be the header number,question,a,b,c,d,answer\n");
  here.dir().Write("\x1b[2J.csv", "x\r\n");
  ran = Bankedit({"--import", "\x1b[2J.csv"});
  EXPECT_EQ(ran.err,
            "\\x1B[2J.csv:1:1: the first row must be the header "
            "number,question,a,b,c,d,answer\n");
  ran = Bankedit({"--import", "gone\r.csv"});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err, "bankedit: gone\\x0D.csv: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(here.dir() / Bank));
}

TEST(BankImportTest, NamingFiveRecordsChangesExactlyThoseFive) {
  const InTempDir here;
  // 503 records: the two after 501 are kept as they are.
  const std::string old = BankOf(503);
  here.dir().Write(Bank, old);
  ::chmod(Bank, 0604);
  here.dir().Write("in.csv", Header +
                                 "499,New 499,a,b,c,d,D\r\n3,New 3,a,b,c,d,B\r\n"
                                 "77,,,,,,\r\n500,New 500,a,b,c,d,c\r\n250,New 250,a,b,c,d,A\r\n");
  const Ran ran = Bankedit({"--import", "in.csv"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  const std::string now = here.dir().Read(Bank);
  ASSERT_EQ(now.size(), old.size());
  const auto record = [](const std::string& bank, int n) {
    return bank.substr(static_cast<std::size_t>(n - 1) * RecordSize, RecordSize);
  };
  const std::map<int, std::string> changed = {
      {3, Question(3, "New 3", 'B')},
      {77, bankedit::NewBlankList().substr(76 * RecordSize, 2) + std::string(301, ' ')},
      {250, Question(250, "New 250", 'A')},
      {499, Question(499, "New 499", 'D')},
      {500, Question(500, "New 500", 'c')},
  };
  for (int n = 1; n <= 503; ++n) {
    const auto it = changed.find(n);
    std::string expected = it == changed.end() ? record(old, n) : it->second;
    if (it != changed.end() && n != 77) {
      // The choices of these rows are a, b, c, d.
      expected = expected.substr(0, 62);
      for (const char* choice : {"a", "b", "c", "d"})
        expected += std::string(choice) + std::string(59, ' ');
      expected += it->second.back();
    }
    EXPECT_EQ(record(now, n), expected) << "record " << n;
  }
  EXPECT_EQ(std::filesystem::status(Bank).permissions(), std::filesystem::perms(0604));
  EXPECT_EQ(Names(here.dir()), (std::set<std::string>{Bank, "in.csv"}));
}

TEST(BankImportTest, AMissingBankIsFirstMadeAsTheListMakerMakesIt) {
  const InTempDir here;
  const mode_t old_mask = ::umask(027);
  const Ran ran = Bankedit({"--import", "-"}, Header + "2,Two,a,b,c,d,B\r\n");
  ::umask(old_mask);
  ASSERT_EQ(ran.status, 0) << ran.err;
  std::string expected = bankedit::NewBlankList();
  expected.replace(RecordSize, RecordSize,
                   Question(2, "Two", 'B').substr(0, 62) + "a" + std::string(59, ' ') + "b" +
                       std::string(59, ' ') + "c" + std::string(59, ' ') + "d" +
                       std::string(59, ' ') + "B");
  EXPECT_EQ(here.dir().Read(Bank), expected);
  EXPECT_EQ(std::filesystem::status(Bank).permissions(), std::filesystem::perms(0640));
  // The ending signals are no longer held once the bank is in place.
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  EXPECT_FALSE(sigismember(&mask, SIGTERM));
}

// What another program writes: `bytes` into the file `name` here, in place.
void Put(const char* name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// The record an imported row "n,TEXT,a,b,c,d,A" makes.
std::string ImportedRecord(int n, std::string_view text) {
  bankedit::QuestionRecord record;
  record.SetQuestionNo(static_cast<std::int16_t>(n));
  record.StoreField(bankedit::Field::QuestionText, text);
  const char* choices[] = {"a", "b", "c", "d"};
  int i = 0;
  for (auto field : {bankedit::Field::ChoiceA, bankedit::Field::ChoiceB, bankedit::Field::ChoiceC,
                     bankedit::Field::ChoiceD}) {
    record.StoreField(field, choices[i++]);
  }
  record.StoreField(bankedit::Field::CorrectAnswer, "A");
  return std::string(reinterpret_cast<const char*>(record.bytes().data()), RecordSize);
}

// Another open file of the bank (another program's) tries the exclusive lock without waiting:
// 0 when it got it (given back at once), else -errno.
int TryLockElsewhere() {
  const int fd = ::open(Bank, O_RDONLY | O_CLOEXEC);
  const int status = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : -errno;
  ::close(fd);
  return status;
}

TEST(BankLockTest, EachCommandHoldsTheBanksLockFromItsReadUntilItIsDone) {
  struct Case {
    std::vector<std::string> args;
    Call call;  // the last call of the command the lock must be held at
  };
  const Case cases[] = {
      {{"--import", "in.csv"}, Call::Rename},
      {{"--replace", "in.csv"}, Call::Rename},
      {{"--export", "out.csv"}, Call::Rename},
      {{"--export", "-"}, Call::Write},
      {{"--check"}, Call::Write},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    const InTempDir here;
    here.dir().Write(Bank, BankOf(3));
    here.dir().Write("in.csv", Header + "2,New,a,b,c,d,A\r\n");
    FaultyFileSystem files;
    std::vector<int> met;
    for (const Call call : {Call::Pread, c.call}) {
      files.BeforeCall(call, 1, [&met] { met.push_back(TryLockElsewhere()); });
    }
    const Ran ran = Bankedit(c.args, files);
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(met, (std::vector<int>{-EWOULDBLOCK, -EWOULDBLOCK}));
    EXPECT_EQ(TryLockElsewhere(), 0) << "the lock outlasted the command";
    EXPECT_TRUE(files.open_fds().empty());
  }
}

TEST(BankLockTest, ABankChangedSinceItWasReadIsNotReplaced) {
  struct Case {
    const char* name;
    bool exists;  // the bank, when the command read it
    int stat;     // the command's look at the path before it replaces the bank
    std::function<void()> change;
    int records = 3;  // of the bank read
  };
  const std::string other = BankOf(2) + Question(3, "Theirs");
  const Case cases[] = {
      {"changed in place", true, 3, [&] { Put(Bank, other); }},
      {"grown", true, 3, [] { std::ofstream(Bank, std::ios::binary | std::ios::app) << 'x'; }},
      {"replaced", true, 3,
       [&] {
         Put("NEW", other);
         std::filesystem::rename("NEW", Bank);
       }},
      {"removed", true, 3, [] { std::filesystem::remove(Bank); }},
      {"made while missing", false, 2, [&] { Put(Bank, other); }},
      // Past the records held, only the length was read: a change of it shows.
      {"grown past the records held", true, 3,
       [] { std::ofstream(Bank, std::ios::binary | std::ios::app) << 'x'; }, 600},
      {"cut past the records held", true, 3,
       [] { std::filesystem::resize_file(Bank, 550 * RecordSize); }, 600},
      {"changed in the records held of a long bank", true, 3,
       [] { std::fstream(Bank, std::ios::binary | std::ios::in | std::ios::out) << 'x'; }, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InTempDir here;
    if (c.exists) here.dir().Write(Bank, BankOf(c.records));
    here.dir().Write("in.csv", Header + "2,New,a,b,c,d,A\r\n");
    FaultyFileSystem files;
    std::string left;
    files.BeforeCall(Call::Stat, c.stat, [&] {
      c.change();
      left = std::filesystem::exists(Bank) ? here.dir().Read(Bank) : "(none)";
    });
    const Ran ran = Bankedit({"--import", "in.csv"}, files);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err,
              "bankedit: QUESTION.DAT: changed by another program since it was read; nothing "
              "written\n");
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(std::filesystem::exists(Bank) ? here.dir().Read(Bank) : "(none)", left);
    EXPECT_EQ(files.Calls(Call::Rename), 0);
  }
}

TEST(BankLockTest, ABankReplacedWhileItsLockWasAwaitedIsReadAfresh) {
  const InTempDir here;
  here.dir().Write(Bank, Whole(BankOf(3)));
  here.dir().Write("in.csv", Header + "2,New,a,b,c,d,A\r\n");
  const std::string newer = Question(1, "Newer") + Whole(BankOf(3)).substr(RecordSize);
  FaultyFileSystem files;
  files.BeforeCall(Call::Flock, 1, [&] {
    here.dir().Write("NEW", newer);
    std::filesystem::rename("NEW", Bank);
  });
  const Ran ran = Bankedit({"--import", "in.csv"}, files);
  EXPECT_EQ(ran.status, 0) << ran.err;
  std::string want = newer;
  want.replace(RecordSize, RecordSize, ImportedRecord(2, "New"));
  EXPECT_EQ(here.dir().Read(Bank), want);
  EXPECT_EQ(files.Calls(Call::Flock), 2);  // the old file's, then the new one's
  EXPECT_TRUE(files.open_fds().empty());
}

TEST(BankLockTest, LockFailuresAreReportedAndAnInterruptedLockIsTriedAgain) {
  struct Case {
    std::vector<std::string> args;
    int err;
    std::string message;  // none: the command goes on
  };
  const Case cases[] = {
      {{"--import", "in.csv"}, ENOLCK, "bankedit: QUESTION.DAT: No locks available\n"},
      {{"--check"}, EIO, "bankedit: QUESTION.DAT: Input/output error\n"},
      {{"--export", "-"}, EBADF, "bankedit: QUESTION.DAT: Bad file descriptor\n"},
      {{"--import", "in.csv"}, EINTR, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + strerrorname_np(c.err));
    const InTempDir here;
    here.dir().Write(Bank, BankOf(3));
    here.dir().Write("in.csv", Header + "2,New,a,b,c,d,A\r\n");
    FaultyFileSystem files;
    files.FailAt(Call::Flock, 1, c.err);
    const Ran ran = Bankedit(c.args, files);
    EXPECT_EQ(ran.err, c.message);
    EXPECT_EQ(ran.status, c.message.empty() ? 0 : 2);
    if (!c.message.empty()) {
      EXPECT_EQ(ran.out, "");
      EXPECT_EQ(here.dir().Read(Bank), BankOf(3));
    }
    EXPECT_TRUE(files.open_fds().empty());
  }
}

TEST(BankImportTest, AFailingStepLeavesTheOldBankByteForByte) {
  struct Case {
    const char* name;
    Call call;
    int nth;  // opens: the CSV, the bank, the new file; closes likewise, the bank's last
    int err;
    std::string message;
  };
  const Case cases[] = {
      {"reading the CSV", Call::Read, 1, EIO, "in.csv: Input/output error"},
      {"reading the bank", Call::Pread, 1, EIO, "QUESTION.DAT: Input/output error"},
      {"the bank refusing a write", Call::Open, 3, EACCES, "QUESTION.DAT: Permission denied"},
      {"the bank immutable", Call::Open, 3, EPERM, "QUESTION.DAT: Operation not permitted"},
      {"the bank on a read-only mount", Call::Open, 3, EROFS,
       "QUESTION.DAT: Read-only file system"},
      {"the directory refusing a new file", Call::Open, 4, EACCES, ".: Permission denied"},
      {"writing it", Call::Write, 1, ENOSPC, "QUESTION.DAT: No space left on device"},
      {"a write that stores nothing", Call::Write, 1, 0, "QUESTION.DAT: No space left on device"},
      {"its sync", Call::Fsync, 1, EIO, "QUESTION.DAT: Input/output error"},
      {"its close", Call::Close, 3, EIO, "QUESTION.DAT: Input/output error"},
      {"the rename", Call::Rename, 1, EXDEV, "QUESTION.DAT: Invalid cross-device link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InTempDir here;
    const std::string old = BankOf(501);
    here.dir().Write(Bank, old);
    here.dir().Write("in.csv", Header + "1,New,a,b,c,d,A\r\n");
    FaultyFileSystem files;
    if (c.err == 0) {
      files.ShortAt(c.call, c.nth, 0);
    } else {
      files.FailAt(c.call, c.nth, c.err);
    }
    const Ran ran = Bankedit({"--import", "in.csv"}, files);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err, "bankedit: " + c.message + "\n");
    EXPECT_EQ(here.dir().Read(Bank), old);
    EXPECT_EQ(Names(here.dir()), (std::set<std::string>{Bank, "in.csv"}));
    EXPECT_TRUE(files.open_fds().empty());
  }
}

// A directory that cannot be synced after the rename has the new bank in it all the same: the
// failure is named, and the status is the import's, since 2 would say the bank is as it was.
TEST(BankImportTest, ADirectoryNotSyncedAfterTheRenameIsNamedAndTheStatusKept) {
  for (const char* option : {"--import", "--replace"}) {
    SCOPED_TRACE(option);
    const InTempDir here;
    here.dir().Write(Bank, BankOf(501));
    here.dir().Write("in.csv", Header + "1,New,a,b,c,d,A\r\n");
    FaultyFileSystem files;
    files.FailAt(Call::Fsync, 2, EIO);  // the new bank's sync, then its directory's
    const Ran ran = Bankedit({option, "in.csv"}, files);
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, "bankedit: .: Input/output error\n");
    EXPECT_NE(ran.out, "");
    EXPECT_EQ(here.dir().Read(Bank).substr(2, 3), "New");
    EXPECT_EQ(Names(here.dir()), (std::set<std::string>{Bank, "in.csv"}));
    EXPECT_TRUE(files.open_fds().empty());
  }
}

// Memory running out at any step of any whole-bank command is one line, status 2, the bank as it
// was and nothing made beside it.
TEST(BankImportTest, MemoryRunningOutIsOneLineAndTheBankUntouched) {
  struct Case {
    std::vector<std::string> args;
    Call call;
  };
  const Case cases[] = {

      {{"--import", "in.csv"}, Call::Pread},  {{"--import", "in.csv"}, Call::Write},
      {{"--replace", "in.csv"}, Call::Fstat}, {{"--export", "out.csv"}, Call::Pread},
      {{"--export", "-"}, Call::Write},       {{"--check"}, Call::Pread},
  };
  const std::string bank = BankOf(500) + BankOf(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const InTempDir here;
    here.dir().Write(Bank, bank);
    here.dir().Write("in.csv", Header + "2,Two,a,b,c,d,A\r\n");
    FaultyFileSystem files;
    files.BeforeCall(c.call, 1, [] { throw std::bad_alloc(); });
    const Ran ran = Bankedit(c.args, files);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err, "bankedit: out of memory\n");
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(here.dir().Read(Bank), bank);
    EXPECT_EQ(Names(here.dir()), (std::set<std::string>{Bank, "in.csv"}));
    EXPECT_TRUE(files.open_fds().empty());
  }
}

TEST(BankImportTest, WritesThatStoreLessGoOnUntilTheBankIsWhole) {
  const InTempDir here;
  here.dir().Write(Bank, BankOf(501));
  FaultyFileSystem files;
  files.ShortAt(Call::Write, 1, 1000);
  files.ShortAt(Call::Write, 2, 1);
  const Ran ran = Bankedit({"--import", "-"}, files, Header + "1,New,a,b,c,d,A\r\n");
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::string now = here.dir().Read(Bank);
  EXPECT_EQ(now.size(), 501 * RecordSize);
  EXPECT_EQ(now.substr(RecordSize), BankOf(501).substr(RecordSize));
  EXPECT_EQ(now.substr(2, 3), "New");
  EXPECT_GE(files.Calls(Call::Write), 3);
}

// What lies past the records held (records 502 on) is copied from the old bank in pieces: each
// read cut short goes on where it stopped, and a read that fails leaves the old bank as it was.
TEST(BankImportTest, TheRecordsPastThoseHeldAreCopiedWhole) {
  const std::string old = BankOf(700);
  std::string imported = old;
  imported.replace(0, RecordSize, ImportedRecord(1, "New"));
  struct Case {
    const char* name;
    std::function<void(FaultyFileSystem&)> fault;
    int status;
    std::string bank;
  };
  const Case cases[] = {
      // The bank's read, its look again before the replacement, then the pieces past them.
      {"reads cut short",
       [](FaultyFileSystem& files) {
         files.ShortAt(Call::Pread, 3, 100);
         files.ShortAt(Call::Pread, 5, 1);
       },
       0, imported},
      {"a read that fails", [](FaultyFileSystem& files) { files.FailAt(Call::Pread, 4, EIO); }, 2,
       old},
      // Emptied first, the bank's old contents are copied from what the rewrite keeps of them.
      {"a bank with a second link, rewritten in place",
       [](FaultyFileSystem&) { std::filesystem::create_hard_link(Bank, "LINK.DAT"); }, 0, imported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InTempDir here;
    here.dir().Write(Bank, old);
    FaultyFileSystem files;
    c.fault(files);
    const bool linked = std::filesystem::exists("LINK.DAT");
    const Ran ran = Bankedit({"--import", "-"}, files, Header + "1,New,a,b,c,d,A\r\n");
    EXPECT_EQ(ran.status, c.status) << ran.err;
    EXPECT_TRUE(here.dir().Read(Bank) == c.bank);
    if (linked) {
      EXPECT_TRUE(here.dir().Read("LINK.DAT") == c.bank);
    }
    EXPECT_EQ(Names(here.dir()).size(), linked ? 2U : 1U);
  }
}

TEST(BankExportTest, WritesTheFileOrStandardOutput) {
  const InTempDir here;
  here.dir().Write(Bank, BankOf(2));
  const std::string csv =
      Header + "1,\"Question 1\",\"choice 1\",\"choice 1\",\"choice 1\",\"choice 1\",A\r\n" +
      "2,\"Question 2\",\"choice 2\",\"choice 2\",\"choice 2\",\"choice 2\",A\r\n";
  Ran ran = Bankedit({"--export", "-"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, csv);
  here.dir().Write("old.csv", std::string(5000, 'x'));  // replaced whole, not overwritten in part
  ran = Bankedit({"--export", "old.csv"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(here.dir().Read("old.csv"), csv);
  EXPECT_EQ(here.dir().Read(Bank), BankOf(2));
}

TEST(BankExportTest, FailuresNameTheFileAndTheBankStaysAsItWas) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Call call;
    int nth;
    int err;
    std::string message;
  };
  const Case cases[] = {
      {"the bank unreadable",
       {"--export", "-"},
       Call::Open,
       1,
       EACCES,
       "bankedit: QUESTION.DAT: Permission denied\n"},
      {"a broken pipe",
       {"--export", "-"},
       Call::Write,
       1,
       EPIPE,
       "bankedit: <stdout>: Broken pipe\n"},
      {"a full disk",
       {"--export", "out.csv"},
       Call::Write,
       1,
       ENOSPC,
       "bankedit: out.csv: No space left on device\n"},
      {"the directory refusing the new file",
       {"--export", "out.csv"},
       Call::Open,
       2,
       EROFS,
       "bankedit: .: Read-only file system\n"},
      {"the directory's permission refusing the new file",
       {"--export", "out.csv"},
       Call::Open,
       2,
       EACCES,
       "bankedit: .: Permission denied\n"},
      // A directory that is not there, or a file where one should be, is named as given.
      {"a missing directory",
       {"--export", "no/such/dir/out.csv"},
       Call::Open,
       0,
       0,
       "bankedit: no/such/dir/out.csv: No such file or directory\n"},
      {"a file as the directory",
       {"--export", "QUESTION.DAT/out.csv"},
       Call::Open,
       0,
       0,
       "bankedit: QUESTION.DAT/out.csv: Not a directory\n"},
      {"an import into a missing directory",
       {"--bank", "no/QUESTION.DAT", "--import", "in.csv"},
       Call::Open,
       0,
       0,
       "bankedit: no/QUESTION.DAT: No such file or directory\n"},
      {"the file's close",  // the bank's, held until the end, comes after it
       {"--export", "out.csv"},
       Call::Close,
       1,
       EIO,
       "bankedit: out.csv: Input/output error\n"},
      {"--check reading the bank",
       {"--check"},
       Call::Pread,
       1,
       EIO,
       "bankedit: QUESTION.DAT: Input/output error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InTempDir here;
    here.dir().Write(Bank, BankOf(2));
    here.dir().Write("in.csv", Header);
    FaultyFileSystem files;
    files.FailAt(c.call, c.nth, c.err);
    const Ran ran = Bankedit(c.args, files);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err, c.message);
    EXPECT_EQ(here.dir().Read(Bank), BankOf(2));
    EXPECT_TRUE(files.open_fds().empty());
  }
}

TEST(BankExportTest, NeverOverTheBankItselfAndNeverMakesOne) {
  const InTempDir here;
  here.dir().Write(Bank, BankOf(2));
  std::filesystem::create_symlink(Bank, "link.csv");
  for (const char* target : {Bank, "./QUESTION.DAT", "link.csv"}) {
    const Ran ran = Bankedit({"--export", target});
    EXPECT_EQ(ran.status, 2) << target;
    EXPECT_EQ(ran.err, "bankedit: " + std::string(target) +
                           ": is the question bank itself; nothing written\n");
  }
  EXPECT_EQ(here.dir().Read(Bank), BankOf(2));
  std::filesystem::remove(Bank);
  const Ran ran = Bankedit({"--export", "-"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, Header);
  EXPECT_FALSE(std::filesystem::exists(Bank));
}

TEST(BankCheckCommandTest, StatusTellsWhetherAnythingWasFound) {
  const InTempDir here;
  here.dir().Write(Bank, bankedit::NewBlankList());
  Ran ran = Bankedit({"--check"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "0 questions, 500 empty slots, 0 problems\n");
  here.dir().Write(Bank, Whole(BankOf(2) + Question(3, "Question 1", 'x')));
  ran = Bankedit({"--check"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out,
            "QUESTION.DAT: record 3: correct answer x is not A, B, C or D\n"
            "QUESTION.DAT: record 3: the same question text as record 1\n"
            "3 questions, 497 empty slots, 2 problems\n");
  EXPECT_EQ(here.dir().Read(Bank), Whole(BankOf(2) + Question(3, "Question 1", 'x')));
  here.dir().Write(Bank, Whole(BankOf(1)).substr(0, 500 * RecordSize));
  ran = Bankedit({"--check"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "1 question, 499 empty slots, 0 problems\n");
  std::filesystem::remove(Bank);
  ran = Bankedit({"--check"});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err, "bankedit: QUESTION.DAT: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(Bank));
}

// A bank that ends before record 500 (a 0-byte one, as viewing a question before any list was
// made leaves it) is a problem for --check; an import or a replacement first lays it out as the
// list maker does, so that a new question finds the empty slots.
TEST(BankCheckCommandTest, AShortBankIsAProblemAndAnImportLaysItOut) {
  struct Case {
    const char* option;
    std::string bank;
    std::string missing;  // --check's first line, as far as the file's end
    std::string summary;
    std::string imported;  // the summary of the import of one new question
    int slot;
  };
  const Case cases[] = {
      {"--import", "", "records 1 to 500 are missing: the file ends at byte 0 ",
       "0 questions, 0 empty slots, 1 problem\n",
       "in.csv: 1 question written (1 new, into slot 1)\n", 1},
      {"--replace", "", "records 1 to 500 are missing: the file ends at byte 0 ",
       "0 questions, 0 empty slots, 1 problem\n",
       "in.csv: 1 question written (1 new, into slot 1)\n", 1},
      {"--import", BankOf(3), "records 4 to 500 are missing: the file ends at byte 909 ",
       "3 questions, 0 empty slots, 1 problem\n",
       "in.csv: 1 question written (1 new, into slot 4)\n", 4},
      {"--import", BankOf(3).substr(0, 706),
       "records 3 to 500 are missing or cut short: the file ends at byte 706 ",
       "2 questions, 0 empty slots, 2 problems\n",
       "in.csv: 1 question written (1 new, into slot 4)\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " into " + std::to_string(c.bank.size()) + " bytes");
    const InTempDir here;
    here.dir().Write(Bank, c.bank);
    here.dir().Write("in.csv", Header + ",New,a,b,c,d,A\r\n");
    Ran ran = Bankedit({"--check"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.out.find("QUESTION.DAT: " + c.missing), std::string::npos) << ran.out;
    EXPECT_TRUE(ran.out.ends_with(c.summary)) << ran.out;
    EXPECT_EQ(here.dir().Read(Bank), c.bank);

    ran = Bankedit({c.option, "in.csv"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, c.imported);
    std::string expected = c.bank;
    expected.resize((expected.size() + RecordSize - 1) / RecordSize * RecordSize, '\0');
    expected = Whole(expected);
    for (int n = 1; n <= 500 && c.option == std::string("--replace"); ++n) {
      const bankedit::QuestionRecord emptied = bankedit::EmptySlot(n);
      expected.replace(static_cast<std::size_t>(n - 1) * RecordSize, RecordSize,
                       reinterpret_cast<const char*>(emptied.bytes().data()), RecordSize);
    }
    expected.replace(static_cast<std::size_t>(c.slot - 1) * RecordSize, RecordSize,
                     ImportedRecord(c.slot, "New"));
    EXPECT_EQ(here.dir().Read(Bank), expected);
  }
}

// ---- What spreadsheets write, and a bank kept as the sheet shows it.

// A record as an import writes it: its number and six texts padded with blanks.
std::string Row(int n, std::string_view question, std::string_view a = "a",
                std::string_view answer = "A") {
  bankedit::QuestionRecord record;
  record.SetQuestionNo(static_cast<std::int16_t>(n));
  record.StoreField(bankedit::Field::QuestionText, question);
  record.StoreField(bankedit::Field::ChoiceA, a);
  record.StoreField(bankedit::Field::ChoiceB, "b");
  record.StoreField(bankedit::Field::ChoiceC, "c");
  record.StoreField(bankedit::Field::ChoiceD, "d");
  record.StoreField(bankedit::Field::CorrectAnswer, answer);
  return std::string(reinterpret_cast<const char*>(record.bytes().data()), RecordSize);
}

std::string EmptySlot(int n) {
  return std::string(reinterpret_cast<const char*>(bankedit::EmptySlot(n).bytes().data()),
                     RecordSize);
}

// `bank` with record n replaced.
std::string With(std::string bank, int n, const std::string& record) {
  bank.replace(static_cast<std::size_t>(n - 1) * RecordSize, RecordSize, record);
  return bank;
}

TEST(BankSpreadsheetTest, WhatSpreadsheetsWriteIsTaken) {
  const std::string blank = bankedit::NewBlankList();
  const std::string one_and_three = With(With(blank, 1, Row(1, "Q1")), 3, Row(3, "Q3"));
  struct Case {
    const char* name;
    std::string csv;
    std::string bank;
  };
  const Case cases[] = {
      {"empty rows of any width",
       Header + ",,,,,,\r\n1,Q1,a,b,c,d,A\r\n,,\r\n,,,,,,,,,,\r\n" + "3,Q3,a,b,c,d,A\r\n,,,,,,",
       one_and_three},
      {"an empty row before the header", ",,,,,,\r\n" + Header + "1,Q1,a,b,c,d,A\r\n",
       With(blank, 1, Row(1, "Q1"))},
      {"trailing empty columns",
       "number,question,a,b,c,d,answer,\r\n1,Q1,a,b,c,d,A,\r\n" +
           std::string("3,Q3,a,b,c,d,A,,,\r\n"),
       one_and_three},
      {"the header in another case, blanks around names",
       "Number, Question , A,B ,c,D,ANSWER\r\n1,Q1,a,b,c,d,A\r\n", With(blank, 1, Row(1, "Q1"))},
      {"semicolons", "number;question;a;b;c;d;answer\r\n1;Q1;a;b;c;d;A\r\n3;\"Q3\";a;b;c;d;A\r\n",
       one_and_three},
      {"a comma inside a semicolon file",
       "number;question;a;b;c;d;answer\r\n1;Q1, again;a;b;c;d;A\r\n",
       With(blank, 1, Row(1, "Q1, again"))},
      {"tabs", "number\tquestion\ta\tb\tc\td\tanswer\n1\tQ1\ta\tb\tc\td\tA\n3\tQ3\ta\tb\tc\td\tA\n",
       one_and_three},
      {"a byte-order mark and LF", "\xEF\xBB\xBFnumber,question,a,b,c,d,answer\n1,Q1,a,b,c,d,A\n",
       With(blank, 1, Row(1, "Q1"))},
      {"CR LF and a lone CR", Header + "1,Q1,a,b,c,d,A\r3,Q3,a,b,c,d,A\r\n", one_and_three},
      {"numbers with blanks around them", Header + " 1 ,Q1,a,b,c,d,A\r\n003 ,Q3,a,b,c,d,A\r\n",
       one_and_three},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InTempDir here;
    here.dir().Write("in.csv", c.csv);
    const Ran ran = Bankedit({"--import", "in.csv"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(here.dir().Read(Bank), c.bank);
  }
}

// Fed in pieces of any size, the CSV gives the same rows and problems as read whole.
TEST(BankSpreadsheetTest, PiecesOfAnySizeReadAsTheWhole) {
  const std::string texts[] = {
      "\xEF\xBB\xBFnumber;question;a;b;c;d;answer\r\n1;\"Q;\r\n1\";a;b;c;d;A\r\n2;x\"y;b;c;d;A\r\n"
      "3;\u00E9\u00E9;a;b;c;d;AB\r\n,,\r\n4;\"open",
      Header + "1,Q,a,b,c,d,A\r\r\n\n2,\"a\"\"b\",a,b,c,d,A,,x\r\n,R,a,b,c,d,A",
  };
  for (const std::string& text : texts) {
    const bankedit::CsvImport whole = bankedit::ImportCsv(text);
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
      SCOPED_TRACE(piece);
      bankedit::CsvImporter importer;
      for (std::size_t at = 0; at < text.size(); at += piece) importer.Feed(text.substr(at, piece));
      const bankedit::CsvImport pieces = importer.Finish();
      ASSERT_EQ(pieces.rows.size(), whole.rows.size());
      for (std::size_t i = 0; i < whole.rows.size(); ++i) {
        EXPECT_EQ(pieces.rows[i].number, whole.rows[i].number);
        EXPECT_EQ(pieces.rows[i].record, whole.rows[i].record);
      }
      std::string expected, got;
      for (const auto& p : whole.problems) expected += bankedit::FormatProblem("f", p);
      for (const auto& p : pieces.problems) got += bankedit::FormatProblem("f", p);
      EXPECT_EQ(got, expected);
      EXPECT_FALSE(expected.empty());
    }
  }
}

TEST(BankSpreadsheetTest, AtMostAHundredProblemsThenHowManyMore) {
  const InTempDir here;
  here.dir().Write(Bank, BankOf(3));
  std::string csv = Header;
  for (int i = 0; i < 250; ++i) csv += "x\r\n";
  here.dir().Write("in.csv", csv);
  const Ran ran = Bankedit({"--import", "in.csv"});
  EXPECT_EQ(ran.status, 1);
  std::string expected;
  for (int line = 2; line <= 101; ++line) {
    expected += "in.csv:" + std::to_string(line) + ":1: the row has 1 field; 7 are expected\n";
  }
  expected += "in.csv: 150 more problems not shown\n";
  EXPECT_EQ(ran.err, expected);
  EXPECT_EQ(here.dir().Read(Bank), BankOf(3));
}

// A row with no number is a new question: into the first empty slots in the order the rows
// stand; more of them than empty slots names the first that does not fit, and writes nothing.
TEST(BankSpreadsheetTest, NewQuestionsGoIntoTheFirstEmptySlots) {
  const InTempDir here;
  std::string bank = bankedit::NewBlankList();
  for (int n : {1, 2, 4}) bank = With(bank, n, Row(n, "Old " + std::to_string(n)));
  here.dir().Write(Bank, bank);
  here.dir().Write("in.csv", Header +
                                 ",New A,a,b,c,d,A\r\n5,Five,a,b,c,d,A\r\n,New B,a,b,c,d,A\r\n" +
                                 ",New C,a,b,c,d,A\r\n");
  Ran ran = Bankedit({"--import", "in.csv"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "in.csv: 4 questions written (3 new, into slots 3, 6 to 7)\n");
  std::string expected = With(bank, 3, Row(3, "New A"));
  expected = With(With(With(expected, 5, Row(5, "Five")), 6, Row(6, "New B")), 7, Row(7, "New C"));
  EXPECT_EQ(here.dir().Read(Bank), expected);

  std::string full = BankOf(500);
  full = With(full, 9, EmptySlot(9));
  here.dir().Write(Bank, full);
  here.dir().Write("in.csv", Header +
                                 ",Fits,a,b,c,d,A\r\n1,One,a,b,c,d,A\r\n,Does not,a,b,c,d,A\r\n" +
                                 ",Nor this,a,b,c,d,A\r\n");
  ran = Bankedit({"--import", "in.csv"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err,
            "in.csv:4:1: no empty slot is left in records 1 to 500 for this new question\n");
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(here.dir().Read(Bank), full);
}

// Record 500 is the last slot: into a bank full up to it, one new question fits, there; a second
// is refused, and record 501, empty as it is, is no slot.
TEST(BankSpreadsheetTest, TheLastSlotTakesOneNewQuestionAndNoMore) {
  const std::string bank = BankOf(499) + EmptySlot(500) + EmptySlot(501);
  struct Case {
    const char* name;
    std::string rows;
    int status;
    std::string out, err, bank;
  };
  const Case cases[] = {
      {"one new question", ",Last,a,b,c,d,A\r\n", 0,
       "in.csv: 1 question written (1 new, into slot 500)\n", "",
       With(bank, 500, Row(500, "Last"))},
      {"two", ",Last,a,b,c,d,A\r\n,Over,a,b,c,d,A\r\n", 1, "",
       "in.csv:3:1: no empty slot is left in records 1 to 500 for this new question\n", bank},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InTempDir here;
    here.dir().Write(Bank, bank);
    here.dir().Write("in.csv", Header + c.rows);
    const Ran ran = Bankedit({"--import", "in.csv"});
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(ran.out, c.out);
    EXPECT_EQ(ran.err, c.err);
    EXPECT_EQ(here.dir().Read(Bank), c.bank);
  }
}

// A row without a number needs a question: one whose question is blank would add nothing (a blank
// question text is an empty slot, where the next new question goes). It is refused by --import
// and --replace alike, at its question; a row empty in every field is no row and is skipped. A
// record of a blank question is an empty slot to --check too.
TEST(BankSpreadsheetTest, ARowWithoutANumberNeedsAQuestion) {
  // Record 1: a blank question with its choices kept, as emptying it in the sheet leaves it; the
  // others as --replace leaves them.
  std::string bank = Row(1, "");
  for (int n = 2; n <= 500; ++n) bank += EmptySlot(n);
  struct Case {
    const char* name;
    std::string row;  // on line 3, between a new question and an empty row
    std::string err;
  };
  const Case cases[] = {
      {"an empty question", ",,a,b,c,d,A\r\n",
       "in.csv:3:2: a row without a number needs a question\n"},
      {"a question of blanks", ",   ,a,b,c,d,A\r\n",
       "in.csv:3:2: a row without a number needs a question\n"},
      {"blanks quoted, the row's other problems after it", ",\"  \",a,b,c,d,AB\r\n",
       "in.csv:3:2: a row without a number needs a question\n"
       "in.csv:3:15: the answer is 2 characters long; 1 at most\n"},
      {"a question that cannot be stored, named for that alone", ",\u20AC,a,b,c,d,A\r\n",
       "in.csv:3:2: the question holds \"\u20AC\" (U+20AC), which code page 437 cannot hold\n"},
      {"no row but an empty one", "", ""},
  };
  for (const char* option : {"--import", "--replace"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(option) + ": " + c.name);
      const InTempDir here;
      here.dir().Write(Bank, bank);
      here.dir().Write(
          "in.csv", Header + ",New,a,b,c,d,A\r\n" + c.row + ",,,,,,\r\n" + ",Next,a,b,c,d,A\r\n");
      const Ran ran = Bankedit({option, "in.csv"});
      EXPECT_EQ(ran.err, c.err);
      if (!c.err.empty()) {
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(here.dir().Read(Bank), bank);
        continue;
      }
      EXPECT_EQ(ran.status, 0);
      EXPECT_EQ(ran.out, "in.csv: 2 questions written (2 new, into slots 1 to 2)\n");
      std::string expected = With(With(bank, 1, Row(1, "New")), 2, Row(2, "Next"));
      EXPECT_EQ(here.dir().Read(Bank), expected);
    }
  }
  const InTempDir here;
  here.dir().Write(Bank, bank);
  const Ran ran = Bankedit({"--check"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "0 questions, 500 empty slots, 0 problems\n");
}

// --replace: the bank becomes what the CSV holds, a question deleted from the sheet leaves it;
// --import keeps what no row names.
TEST(BankSpreadsheetTest, ReplaceEmptiesWhatNoRowNames) {
  const InTempDir here;
  const std::string old = BankOf(502);  // records past 500 are no slots and stay
  here.dir().Write("in.csv", Header + "2,Two,a,b,c,d,A\r\n,New,a,b,c,d,A\r\n");
  struct Case {
    const char* option;
    std::string summary;
  };
  for (const Case& c : {Case{"--import", "in.csv: 2 questions written (1 new, into slot 501)\n"},
                        Case{"--replace",
                             "in.csv: 2 questions written (1 new, into slot 1); 499 questions "
                             "of the bank not in the sheet, slot 1 refilled by a new one; "
                             "498 slots emptied\n"}}) {
    SCOPED_TRACE(c.option);
    here.dir().Write(Bank, old);
    const Ran ran = Bankedit({c.option, "in.csv"});
    ASSERT_EQ(ran.status, c.option == std::string("--import") ? 1 : 0) << ran.err;
    if (ran.status != 0) {
      // Every slot of 1 to 500 holds a question: the new one has nowhere to go.
      EXPECT_EQ(ran.err,
                "in.csv:3:1: no empty slot is left in records 1 to 500 for this new question\n");
      EXPECT_EQ(here.dir().Read(Bank), old);
      continue;
    }
    EXPECT_EQ(ran.out, c.summary);
    std::string expected = With(With(old, 1, Row(1, "New")), 2, Row(2, "Two"));
    for (int n = 3; n <= 500; ++n) expected = With(expected, n, EmptySlot(n));
    EXPECT_EQ(here.dir().Read(Bank), expected);
  }
  // A short bank grows to every slot of 1 to 500 under --replace.
  here.dir().Write(Bank, BankOf(2));
  const Ran ran = Bankedit({"--replace", "in.csv"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out,
            "in.csv: 2 questions written (1 new, into slot 1); 1 question of the bank not in the "
            "sheet, slot 1 refilled by a new one\n");
  std::string expected = Row(1, "New") + Row(2, "Two");
  for (int n = 3; n <= 500; ++n) expected += EmptySlot(n);
  EXPECT_EQ(here.dir().Read(Bank), Whole(expected));
}

// `csv` imported into a bank of three questions by `option`: it warns with `lines` (each
// "bank.csv:LINE:COLUMN: what") and writes the bank, and that run is returned; under --strict the
// lines are problems and nothing is written.
Ran WarnsOrUnderStrictRefuses(const InTempDir& here, const char* option, const std::string& csv,
                              const std::vector<std::string>& lines) {
  here.dir().Write("bank.csv", csv);
  std::string warned;
  std::string refused;
  for (const std::string& line : lines) {
    const std::size_t what = line.find(": ", std::string("bank.csv").size() + 1) + 2;
    warned += line.substr(0, what) + "warning: " + line.substr(what) + "\n";
    refused += line + "\n";
  }
  here.dir().Write(Bank, BankOf(3));
  Ran ran = Bankedit({option, "bank.csv", "--strict"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, refused);
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(here.dir().Read(Bank), BankOf(3));
  ran = Bankedit({option, "bank.csv"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.err, warned);
  return ran;
}

// What --check would find in the rows is a warning at the row's field, printed once the bank is
// written; --strict makes them problems, and nothing is written.
TEST(BankSpreadsheetTest, TheCheckOnTheRowsWarnsOrUnderStrictRefuses) {
  const InTempDir here;
  const std::string csv = Header + "1,Same,a,b,c,d,A\r\n2,Q,,b,c,d,E\r\n3,Same,a,b,c,d,b\r\n";
  EXPECT_EQ(WarnsOrUnderStrictRefuses(here, "--import", csv,
                                      {"bank.csv:3:5: choice A is blank",
                                       "bank.csv:3:12: correct answer E is not A, B, C or D",
                                       "bank.csv:4:3: the same question text as record 1"})
                .out,
            "bank.csv: 3 questions written\n");
  EXPECT_EQ(here.dir().Read(Bank),
            Whole(Row(1, "Same") + Row(2, "Q", "", "E") + Row(3, "Same", "a", "b")));

  // A refused import prints no warning.
  here.dir().Write("bank.csv", csv + "600,Q,a,b,c,d,A\r\n");
  const Ran ran = Bankedit({"--import", "bank.csv"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err,
            "bank.csv:5:1: the number must be a whole number from 1 to 500, not \"600\"\n");
}

// A text a spreadsheet took for a number comes back as that number written its own way: a
// warning quoting both texts, a problem under --strict; a change of any other kind is the sysop's.
TEST(BankSpreadsheetTest, ATextASpreadsheetReadAsANumberIsNamed) {
  struct Case {
    std::string before;
    std::string now;
    bool warned;
  };
  const Case cases[] = {
      {"007", "7", true},
      {"0042", "42", true},
      {"1e5", "100000", true},
      {"1E3", "1000", true},
      {"2.5e10", "25000000000", true},
      {"1.50", "1.5", true},
      {"1,000", "1000", true},
      {"1,234,567.80", "1234567.8", true},
      {"+44", "44", true},
      {"12345678901234567890", "1.23456789012346E+019", true},
      {"12345678901234567890", "1.2345678901234568e+19", true},
      {"99999999999999999999", "1E+20", true},
      {"007", "8", false},
      {"007", "007", false},
      {"-0", "0", true},
      {"1,00", "100", false},
      {"1,00,000", "100000", false},
      {"-5", "5", false},
      {"1e5", "1e6", false},
      {"12345678901234567890", "1.2345678901235E+019", false},
      {"Agent 007", "Agent 7", false},
  };
  const InTempDir here;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before + " as " + c.now);
    const std::string bank = Row(1, "Q", c.before) + Row(2, c.before);
    here.dir().Write("in.csv",
                     Header + "1,Q," + c.now + ",b,c,d,A\r\n2," + c.now + ",a,b,c,d,A\r\n");
    here.dir().Write(Bank, bank);
    const std::string warning = "\"" + c.now + "\", but \"" + c.before +
                                "\" in the bank: a spreadsheet read it as a number; to keep it, "
                                "open the CSV with \"Format quoted field as text\" ticked\n";
    Ran ran = Bankedit({"--import", "in.csv"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, c.warned ? "in.csv:2:5: warning: choice A is " + warning +
                                      "in.csv:3:3: warning: the question is " + warning
                                : "");
    EXPECT_EQ(here.dir().Read(Bank), Whole(Row(1, "Q", c.now) + Row(2, c.now)));
    here.dir().Write(Bank, bank);
    ran = Bankedit({"--import", "in.csv", "--strict"});
    EXPECT_EQ(ran.status, c.warned ? 1 : 0) << ran.err;
    if (c.warned) {
      EXPECT_EQ(ran.err,
                "in.csv:2:5: choice A is " + warning + "in.csv:3:3: the question is " + warning);
      EXPECT_EQ(here.dir().Read(Bank), bank);
    }
  }
}

// Warnings and problems come in the order of the lines, whatever records the rows name; a
// column the header names past the seven is a warning at the header, under --strict too.
TEST(BankSpreadsheetTest, WarningsComeInTheOrderOfTheLines) {
  const InTempDir here;
  here.dir().Write("in.csv",
                   "number,question,a,b,c,d,answer,notes\r\n3,Q,,b,c,d,A,x\r\n"
                   "1,R,,b,c,d,A\r\n");
  const std::string column = "in.csv:1:32: warning: column 8 \"notes\" is not kept in the bank\n";
  here.dir().Write(Bank, BankOf(3));
  Ran ran = Bankedit({"--import", "in.csv"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.err, column +
                         "in.csv:2:5: warning: choice A is blank\n"
                         "in.csv:3:5: warning: choice A is blank\n");
  ran = Bankedit({"--replace", "in.csv", "--strict"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, column + "in.csv:2:5: choice A is blank\nin.csv:3:5: choice A is blank\n");
  here.dir().Write("in.csv", "number,question,a,b,c,d,answer,notes\r\n2,Q,a,b,c,d,A,x\r\n");
  here.dir().Write(Bank, BankOf(3));
  ran = Bankedit({"--replace", "in.csv", "--strict"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.err, column);
  EXPECT_EQ(ran.out, "in.csv: 1 question written; 2 slots emptied\n");
}

// A look-alike stored as its plain form warns with the check's warnings, all in the order of the
// text; --strict refuses it.
TEST(BankSpreadsheetTest, LookAlikesWarnInTheOrderOfTheTextOrUnderStrictRefuse) {
  const InTempDir here;
  WarnsOrUnderStrictRefuses(
      here, "--replace", Header + "1,Q,\u2013,,c,d,A\r\n2,Bob\u2019s,a,b,c,d,A\r\n",
      {"bank.csv:2:5: choice A holds \"\u2013\" (U+2013), which becomes \"-\" in code page 437",
       "bank.csv:2:7: choice B is blank",
       "bank.csv:3:3: the question holds \"\u2019\" (U+2019), which becomes \"'\" in code page "
       "437"});
  const std::string written = here.dir().Read(Bank);
  EXPECT_EQ(bankedit::RecordOf(written, 1).FieldText(bankedit::Field::ChoiceA),
            "-" + std::string(59, ' '));
  EXPECT_EQ(bankedit::RecordOf(written, 2).FieldText(bankedit::Field::QuestionText),
            "Bob's" + std::string(55, ' '));
}

TEST(BankSpreadsheetTest, AnEmptiedQuestionIsCountedAndFreesItsSlot) {
  const InTempDir here;
  here.dir().Write(Bank, BankOf(3));
  // A number with no question text empties its slot; the choices are stored as they are.
  here.dir().Write("in.csv", Header + "2,,,,,,\r\n3,,x,,,,\r\n");
  const Ran ran = Bankedit({"--import", "in.csv"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "in.csv: 0 questions written; 2 slots emptied\n");
  bankedit::QuestionRecord emptied = bankedit::EmptySlot(3);
  emptied.StoreField(bankedit::Field::ChoiceA, "x");
  EXPECT_EQ(here.dir().Read(Bank),
            Whole(Question(1, "Question 1") + EmptySlot(2) +
                  std::string(reinterpret_cast<const char*>(emptied.bytes().data()), RecordSize)));
}

// The export to a named regular file replaces it whole: a failure leaves the old file as it was.
// A file that is no regular one is written as a stream, nothing made beside it.
TEST(BankSpreadsheetTest, AFailedExportLeavesTheOldFileWhole) {
  const InTempDir here;
  here.dir().Write(Bank, BankOf(2));
  const std::string old_csv = "an edited sheet, \u00E9 and all\r\n";
  for (const int err : {ENOSPC, EIO, EDQUOT}) {
    SCOPED_TRACE(strerror(err));
    here.dir().Write("bank.csv", old_csv);
    FaultyFileSystem files;
    files.FailAt(Call::Write, 1, err);
    const Ran ran = Bankedit({"--export", "bank.csv"}, files);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err, std::string("bankedit: bank.csv: ") + strerror(err) + "\n");
    EXPECT_EQ(here.dir().Read("bank.csv"), old_csv);
    EXPECT_EQ(Names(here.dir()), (std::set<std::string>{Bank, "bank.csv"}));
  }
  FaultyFileSystem files;
  const Ran ran = Bankedit({"--export", "/dev/full"}, files);
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err, "bankedit: /dev/full: No space left on device\n");
  for (const auto& [flags, mode] : files.opens()) EXPECT_FALSE(flags & O_CREAT);
}

// --bank names the bank of every command, and the messages name it.
TEST(BankSpreadsheetTest, BankNamesTheBankOfEveryCommand) {
  const InTempDir here;
  std::filesystem::create_directory("game");
  here.dir().Write("game/Q.DAT", BankOf(2));
  here.dir().Write("in.csv", Header + "2,Two,a,b,c,d,A\r\n");
  Ran ran = Bankedit({"--bank", "game/Q.DAT", "--export", "-"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out,
            Header + "1,\"Question 1\",\"choice 1\",\"choice 1\",\"choice 1\",\"choice 1\",A\r\n" +
                "2,\"Question 2\",\"choice 2\",\"choice 2\",\"choice 2\",\"choice 2\",A\r\n");
  ran = Bankedit({"-b", "game/Q.DAT", "--import", "in.csv"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(here.dir().Read("game/Q.DAT"), Whole(Question(1, "Question 1") + Row(2, "Two")));
  ran = Bankedit({"--check", "-bgame/Q.DAT"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "2 questions, 498 empty slots, 0 problems\n");
  ran = Bankedit({"--bank=gone/Q.DAT", "--check"});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err, "bankedit: gone/Q.DAT: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(Bank));
}

}  // namespace
}  // namespace testkit
