// The whole-bank commands as the program runs them, in a directory of their own: the command
// line, every problem of a bad CSV with its exact message and the bank untouched, an import over
// a bank, and each failing file step through the seam leaving the old bank as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bankedit/commands/bank_csv.h"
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
      {{"--help", "--version"}, "options '--help' and '--version' cannot be given together"},
      {{"--check", "--export", "-"}, "options '--check' and '--export' cannot be given together"},
      {{"--strict", "--check"}, "option '--strict' goes with '--import' or '--replace'"},
      {{"--strict"}, "option '--strict' goes with '--import' or '--replace'"},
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
       Header + "0,Q,a,b,c,d,A\r\n501,Q,a,b,c,d,A\r\n-3,Q,a,b,c,d,A\r\nx,Q,a,b,c,d,A\r\n"
                ",Q,a,b,c,d,A\r\n1.0,Q,a,b,c,d,A\r\n",
       "in.csv:2:1: the number must be a whole number from 1 to 500\n"
       "in.csv:3:1: the number must be a whole number from 1 to 500\n"
       "in.csv:4:1: the number must be a whole number from 1 to 500\n"
       "in.csv:5:1: the number must be a whole number from 1 to 500\n"
       // No number is a new question; the three records of this bank leave it no empty slot.
       "in.csv:6:1: no empty slot is left in records 1 to 500 for this new question\n"
       "in.csv:7:1: the number must be a whole number from 1 to 500\n"},
      {"a number given twice", Header + row + "2,Q,a,b,c,d,A\r\n01,R,a,b,c,d,A\r\n",
       "in.csv:4:1: number 1 is given twice (first on line 2)\n"},
      {"texts over 60 characters", Header + "1," + sixty_one + ",a,b,c,\"" + sixty_one + "\",A\r\n",
       "in.csv:2:3: the question is 61 characters long; 60 at most\n"
       "in.csv:2:71: choice D is 61 characters long; 60 at most\n"},
      {"an answer of two characters", Header + "1,Q,a,b,c,d,AB\r\n",
       "in.csv:2:13: the answer is 2 characters long; 1 at most\n"},
      {"characters code page 437 cannot hold", Header + "1,\u20ACuro,a,\tb,c,d,A\r\n",
       "in.csv:2:3: the question holds U+20AC, which code page 437 cannot hold\n"
       "in.csv:2:10: choice B holds U+0009, which code page 437 cannot hold\n"},
      {"bytes that are not UTF-8", Header + "1,Q,\xC3(,b,c,d,A\r\n",
       "in.csv:2:5: choice A is not valid UTF-8\n"},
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
      {"no closing quote", Header + row + "2,Q,\"a,b,c,d,A\r\n",
       "in.csv:3:5: broken quoting: a quoted field has no closing quote\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InTempDir here;
    const std::string bank = BankOf(3);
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

TEST(BankImportTest, AFailingStepLeavesTheOldBankByteForByte) {
  struct Case {
    const char* name;
    Call call;
    int nth;  // opens: the CSV, the bank, the new file; closes likewise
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
      {"its permission bits", Call::Fchmod, 1, EPERM, "QUESTION.DAT: Operation not permitted"},
      {"writing it", Call::Write, 1, ENOSPC, "QUESTION.DAT: No space left on device"},
      {"a write that stores nothing", Call::Write, 1, 0, "QUESTION.DAT: No space left on device"},
      {"its sync", Call::Fsync, 1, EIO, "QUESTION.DAT: Input/output error"},
      {"its close", Call::Close, 4, EIO, "QUESTION.DAT: Input/output error"},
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

TEST(BankExportTest, WritesTheFileOrStandardOutput) {
  const InTempDir here;
  here.dir().Write(Bank, BankOf(2));
  const std::string csv = Header + "1,Question 1,choice 1,choice 1,choice 1,choice 1,A\r\n" +
                          "2,Question 2,choice 2,choice 2,choice 2,choice 2,A\r\n";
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
      {"the file's close",
       {"--export", "out.csv"},
       Call::Close,
       2,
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
  here.dir().Write(Bank, BankOf(2) + Question(3, "Question 1", 'x'));
  ran = Bankedit({"--check"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out,
            "QUESTION.DAT: record 3: correct answer x is not A, B, C or D\n"
            "QUESTION.DAT: record 3: the same question text as record 1\n"
            "3 questions, 0 empty slots, 2 problems\n");
  EXPECT_EQ(here.dir().Read(Bank), BankOf(2) + Question(3, "Question 1", 'x'));
  here.dir().Write(Bank, BankOf(1) + bankedit::NewBlankList().substr(RecordSize, RecordSize));
  ran = Bankedit({"--check"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "1 question, 1 empty slot, 0 problems\n");
  std::filesystem::remove(Bank);
  ran = Bankedit({"--check"});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err, "bankedit: QUESTION.DAT: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(Bank));
}

}  // namespace
}  // namespace testkit
