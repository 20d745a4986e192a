// Both programs' command lines on the real binaries, with no terminal at all: --help, --version
// and a wrong argument with their streams and statuses; a bank exported, imported into an empty
// directory and checked through standard output and input.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/fault_shim.h"
#include "tests/support/headless_run.h"
#include "tests/support/temp_dir.h"

namespace testkit {
namespace {

HeadlessResult RunIn(const TempDir& dir, const char* program, std::vector<std::string> args,
                     std::string input = {}) {
  ChildSpec child;
  child.argv = {program};
  child.argv.insert(child.argv.end(), args.begin(), args.end());
  child.cwd = dir.str();
  HeadlessOptions options;
  options.input = std::move(input);
  return HeadlessRun(child, options);
}

TEST(CommandLineTest, HelpVersionAndAWrongArgumentOfBothPrograms) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int status;
    std::string out_starts;  // standard output begins with this
    std::string err;         // standard error, exactly
  };
  const auto usage = [](std::string program, std::string error) {
    return program + ": " + error + "\nTry '" + program + " --help' for more information.\n";
  };
  const Case cases[] = {
      {BANKEDIT_PATH, {"--help"}, 0, "Usage: bankedit [--bank FILE] [COMMAND]\n", ""},
      {BANKEDIT_PATH, {"-h"}, 0, "Usage: bankedit [--bank FILE] [COMMAND]\n", ""},
      {BANKEDIT_PATH, {"--version"}, 0, "bankedit (Zandoro sysop tools) 1.0.0\n", ""},
      {BANKEDIT_PATH, {"-V"}, 0, "bankedit (Zandoro sysop tools) 1.0.0\n", ""},
      {BANKEDIT_PATH, {"--bogus"}, 2, "", usage("bankedit", "unrecognized option '--bogus'")},
      {BANKEDIT_PATH,
       {"--export"},
       2,
       "",
       usage("bankedit", "option '--export' requires an argument")},
      {BANKEDIT_PATH, {"--help", "x"}, 2, "", usage("bankedit", "extra operand 'x'")},
      {BANKEDIT_PATH,
       {"--bogus\x1b]2;PWNED\x07"},
       2,
       "",
       usage("bankedit", "unrecognized option '--bogus\\x1B]2;PWNED\\x07'")},
      {DOORSETUP_PATH, {"--help"}, 0, "Usage: doorsetup [OPTION]\n", ""},
      {DOORSETUP_PATH, {"-h"}, 0, "Usage: doorsetup [OPTION]\n", ""},
      {DOORSETUP_PATH, {"--version"}, 0, "doorsetup (Zandoro sysop tools) 1.0.0\n", ""},
      {DOORSETUP_PATH, {"-V"}, 0, "doorsetup (Zandoro sysop tools) 1.0.0\n", ""},
      {DOORSETUP_PATH, {"--check"}, 2, "", usage("doorsetup", "unrecognized option '--check'")},
      {DOORSETUP_PATH, {"-x"}, 2, "", usage("doorsetup", "invalid option -- 'x'")},
      {DOORSETUP_PATH, {"-"}, 2, "", usage("doorsetup", "extra operand '-'")},
      {DOORSETUP_PATH,
       {"--bogus\x1b[?1000h"},
       2,
       "",
       usage("doorsetup", "unrecognized option '--bogus\\x1B[?1000h'")},
      {DOORSETUP_PATH, {"-\x07"}, 2, "", usage("doorsetup", "invalid option -- '\\x07'")},
      {DOORSETUP_PATH, {"\x1b[?2004h"}, 2, "", usage("doorsetup", "extra operand '\\x1B[?2004h'")},
      {DOORSETUP_PATH,
       {"-h", "-V"},
       2,
       "",
       usage("doorsetup", "options '-h' and '-V' cannot be given together")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + testing::PrintToString(c.args));
    const TempDir dir;
    const HeadlessResult r = RunIn(dir, c.program, c.args);
    EXPECT_EQ(r.status, ProcessStatus::Exited(c.status));
    EXPECT_EQ(r.out.substr(0, c.out_starts.size()), c.out_starts);
    if (c.out_starts.empty()) {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(r.err, c.err);
    // Neither touches a file of the game, not even to make one.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

TEST(CommandLineTest, HelpNamesEveryOption) {
  const TempDir dir;
  const std::string help = RunIn(dir, BANKEDIT_PATH, {"--help"}).out;
  for (const char* option : {"--export FILE", "--import FILE", "--check", "--help", "--version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

// 500 questions with quotes, commas, CP437 letters and lines, the glyphs of control bytes and
// blanks at both ends, each numbered as its position.
std::string GlyphBank() {
  std::string bank;
  const std::string glyphs = "\x82\xC4\xB0\x01\x07\x0A\x0D\x1B\x7F";
  for (int n = 1; n <= 500; ++n) {
    const std::string k = std::to_string(n);
    bank += Filled(static_cast<std::int16_t>(n),
                   {"  \"" + k + "\", " + glyphs + "  ", " a," + k, glyphs.substr(n % 9), "c\"",
                    k + "  ", std::string(1, "ABCD\x1b"[n % 5])});
  }
  return bank;
}

TEST(CommandLineTest, ABankExportedAndImportedIntoAnEmptyDirectoryIsTheSame) {
  const TempDir from;
  const std::string bank = GlyphBank();
  from.Write("QUESTION.DAT", bank);
  const HeadlessResult exported = RunIn(from, BANKEDIT_PATH, {"--export", "-"});
  ASSERT_EQ(exported.status, ProcessStatus::Exited(0)) << exported.err;
  EXPECT_EQ(exported.out.find_first_of(std::string("\x1b\x07\x7f", 3)), std::string::npos)
      << "no control byte reaches standard output";

  const TempDir to;
  const HeadlessResult imported = RunIn(to, BANKEDIT_PATH, {"--import", "-"}, exported.out);
  ASSERT_EQ(imported.status, ProcessStatus::Exited(0)) << imported.err;
  const std::string now = to.Read("QUESTION.DAT");
  ASSERT_EQ(now.size(), BlankListRecords * RecordSize);
  EXPECT_TRUE(now.compare(0, bank.size(), bank) == 0);
  EXPECT_EQ(now.substr(bank.size()), BlankRecord(501));

  const HeadlessResult checked = RunIn(to, BANKEDIT_PATH, {"--check"});
  EXPECT_EQ(checked.status, ProcessStatus::Exited(1));
  // The answer's byte 27 named by its glyph, never sent as itself.
  const std::string first = "QUESTION.DAT: record 4: correct answer \u2190 is not A, B, C or D\n";
  EXPECT_EQ(checked.out.substr(0, first.size()), first);
}

TEST(CommandLineTest, ABadRowIsNamedOnStandardErrorAndNothingIsWritten) {
  const TempDir dir;
  dir.Write("QUESTION.DAT", Records(500, Numbered));
  dir.Write("in.csv", "number,question,a,b,c,d,answer\r\n2,Q,a,b,c,d,A\r\n600,Q,a,b,c,d,A\r\n");
  const HeadlessResult r = RunIn(dir, BANKEDIT_PATH, {"--import", "in.csv"});
  EXPECT_EQ(r.status, ProcessStatus::Exited(1));
  EXPECT_EQ(r.err, "in.csv:3:1: the number must be a whole number from 1 to 500, not \"600\"\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.Read("QUESTION.DAT"), Records(500, Numbered));
  const HeadlessResult checked = RunIn(dir, BANKEDIT_PATH, {"--check"});
  EXPECT_EQ(checked.status, ProcessStatus::Exited(0)) << checked.out;
  EXPECT_EQ(checked.out, "500 questions, 0 empty slots, 0 problems\n");
}

TEST(CommandLineTest, WhatNoBankCouldBeIsRefusedUnread) {
  // A sparse bank reaching the last record is 4 GiB, /dev/zero and an endless pipe never end:
  // each is refused with one line once it passes the bound, in bounded memory, nothing written.
  const std::string too_large =
      ": larger than 64 MiB, far more than a bank of 500 questions; "
      "nothing done\n";
  const std::string csv_too_large =
      ": larger than 16 MiB, far more than a bank of 500 "
      "questions; nothing done\n";
  const std::string one_row = "number,question,a,b,c,d,answer\r\n1,Q,a,b,c,d,A\r\n";
  struct Case {
    const char* name;
    bool sparse_bank;
    std::vector<std::string> args;
    std::string input;
    std::string err;
  };
  const Case cases[] = {
      {"export of a sparse bank",
       true,
       {"--export", "-"},
       "",
       "bankedit: QUESTION.DAT" + too_large},
      {"check of a sparse bank", true, {"--check"}, "", "bankedit: QUESTION.DAT" + too_large},
      {"import into a sparse bank",
       true,
       {"--import", "in.csv"},
       "",
       "bankedit: QUESTION.DAT" + too_large},
      {"import of an endless device",
       false,
       {"--import", "/dev/zero"},
       "",
       "bankedit: /dev/zero" + csv_too_large},
      {"import of a standard input past the bound",
       false,
       {"--import", "-"},
       one_row + std::string((std::size_t{16} << 20) + 1, ' '),
       "bankedit: <stdin>" + csv_too_large},
  };
  const off_t sparse_length = off_t{14174810} * 303;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    dir.Write("in.csv", one_row);
    if (c.sparse_bank) {
      dir.Write("QUESTION.DAT", "");
      ASSERT_EQ(::truncate((dir.str() + "/QUESTION.DAT").c_str(), sparse_length), 0);
    }
    ChildSpec child;
    child.argv = {BANKEDIT_PATH};
    child.argv.insert(child.argv.end(), c.args.begin(), c.args.end());
    child.cwd = dir.str();
    // The sanitizer keeps freed memory aside on purpose: a field's buffer growing to the bound
    // would count many times over.
    child.env["ASAN_OPTIONS"] = ChildAsanOptions("quarantine_size_mb=0");
    const HeadlessResult r = HeadlessRun(child, {.input = c.input});
    EXPECT_EQ(r.status, ProcessStatus::Exited(2));
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_LT(r.peak_rss_kb, 150 * 1024);  // far below what reading it all would take
    if (c.sparse_bank) {
      EXPECT_EQ(std::filesystem::file_size(dir.path() / "QUESTION.DAT"),
                static_cast<std::uintmax_t>(sparse_length));
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir.path() / "QUESTION.DAT"));
    }
    const auto entries = std::distance(std::filesystem::directory_iterator(dir.path()), {});
    EXPECT_EQ(entries, c.sparse_bank ? 2 : 1);  // no new bank left beside it
  }
}

TEST(CommandLineTest, AnEndingSignalDuringTheImportLeavesOneWholeBank) {
  // The signal comes inside the new bank's write, its sync or its rename: the import finishes
  // putting the new bank in place first, then ends by the signal; never a half-written bank or a
  // new file left beside it.
  const std::string old_bank = Records(3, Numbered);
  const std::string csv = "number,question,a,b,c,d,answer\r\n2,New?,a,b,c,d,A\r\n";
  const TempDir clean;
  clean.Write("QUESTION.DAT", old_bank);
  clean.Write("in.csv", csv);
  ASSERT_EQ(RunIn(clean, BANKEDIT_PATH, {"--import", "in.csv"}).status, ProcessStatus::Exited(0));
  const std::string new_bank = clean.Read("QUESTION.DAT");
  ASSERT_NE(new_bank, old_bank);

  struct Case {
    Fault fault;
    int signal;
  };
  const Case cases[] = {
      {{Op::Write, "part=100+SIGTERM"}, SIGTERM}, {{Op::Write, "part=100+SIGHUP"}, SIGHUP},
      {{Op::Write, "part=100+SIGINT"}, SIGINT},   {{Op::Fsync, "SIGTERM"}, SIGTERM},
      {{Op::Rename, "SIGQUIT"}, SIGQUIT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Setting({c.fault}));
    const TempDir dir;
    dir.Write("QUESTION.DAT", old_bank);
    dir.Write("in.csv", csv);
    ChildSpec child;
    child.argv = {BANKEDIT_PATH, "--import", "in.csv"};
    child.cwd = dir.str();
    child.env["LD_PRELOAD"] = LibraryPath;
    child.env[SettingVariable] = Setting({c.fault});
    child.env["ASAN_OPTIONS"] = ChildAsanOptions();
    const HeadlessResult r = HeadlessRun(child, {});
    EXPECT_EQ(r.status, ProcessStatus::Signaled(c.signal));
    EXPECT_EQ(dir.Read("QUESTION.DAT"), new_bank);
    const auto entries = std::distance(std::filesystem::directory_iterator(dir.path()), {});
    EXPECT_EQ(entries, 2);  // QUESTION.DAT and in.csv
  }
}

// --bank names the interactive editor's bank too: a new list made there, and a question viewed
// from it; QUESTION.DAT of the current directory is never touched.
TEST(CommandLineTest, TheEditorWorksOnTheBankNamed) {
  const TempDir dir;
  std::filesystem::create_directory(dir / "game");
  ChildSpec child = Bankedit(dir);
  child.argv.insert(child.argv.end(), {"--bank", "game/OTHER.DAT"});
  {
    PtySession s(child);
    ASSERT_TRUE(ConfirmListMaker(s));
    EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  }
  ASSERT_EQ(dir.Read("game/OTHER.DAT").size(), BlankListRecords * RecordSize);
  EXPECT_EQ(dir.Read("game/OTHER.DAT").substr(0, RecordSize), BlankRecord(1));
  EXPECT_FALSE(std::filesystem::exists(dir / "QUESTION.DAT"));

  dir.Write("game/OTHER.DAT", Records(3, Numbered));
  PtySession s(child);
  ASSERT_TRUE(OpenEditorMenu(s));
  s.Send("1\r2\r");
  EXPECT_TRUE(s.WaitFor([](const PtySession& p) { return p.Contains("QUESTION 2"); },
                        "record 2 of the named bank shown"));
  EXPECT_FALSE(std::filesystem::exists(dir / "QUESTION.DAT"));
}

// Every command's status, on the real binary: 0 when it did its work (and --check found nothing),
// 1 when problems were found, 2 on trouble (a file not read or written, a wrong argument).
TEST(CommandLineTest, EveryStatusOfEveryCommand) {
  const std::string header = "number,question,a,b,c,d,answer\r\n";
  struct Case {
    std::vector<std::string> args;
    bool bank;  // QUESTION.DAT of 500 questions (else none)
    int status;
  };
  const Case cases[] = {
      {{"--export", "-"}, true, 0},
      {{"--export", "out.csv"}, true, 0},
      {{"--export", "no/such/dir.csv"}, true, 2},
      {{"--export", "-"}, false, 0},
      {{"--import", "good.csv"}, true, 0},
      {{"--import", "bad.csv"}, true, 1},
      {{"--import", "missing.csv"}, true, 2},
      {{"--import", "warned.csv"}, true, 0},
      {{"--import", "warned.csv", "--strict"}, true, 1},
      {{"--replace", "good.csv"}, true, 0},
      {{"--replace", "bad.csv"}, true, 1},
      {{"--replace", "missing.csv"}, false, 2},
      {{"--check"}, true, 0},
      {{"--check"}, false, 2},
      {{"--bank", "warned.dat", "--check"}, true, 1},
      {{"--bank", "short.dat", "--check"}, true, 1},
      {{"--help"}, false, 0},
      {{"-V"}, false, 0},
      {{"--bogus"}, false, 2},
      {{"--import"}, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + (c.bank ? " with a bank" : " without one"));
    const TempDir dir;
    if (c.bank) dir.Write("QUESTION.DAT", Records(500, Numbered));
    dir.Write("good.csv", header + "2,Two,a,b,c,d,A\r\n");
    dir.Write("bad.csv", header + "2,Two,a,b,c,d\r\n");
    dir.Write("warned.csv", header + "2,Two,a,b,c,d,E\r\n");
    dir.Write("warned.dat", Filled(1, {"One", "a", "", "c", "d", "A"}) +
                                Records(500, Numbered).substr(RecordSize));
    dir.Write("short.dat", Records(3, Numbered));
    const HeadlessResult r = RunIn(dir, BANKEDIT_PATH, c.args);
    EXPECT_EQ(r.status, ProcessStatus::Exited(c.status)) << r.err;
    if (c.status == 2) {
      EXPECT_NE(r.err, "");  // trouble is always said
    }
  }
}

}  // namespace
}  // namespace testkit
