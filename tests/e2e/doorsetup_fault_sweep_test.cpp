// Every file call of doorsetup's whole dialogue failed in turn: the dialogue (type 2, so both
// files are written, and a Trivia.cfg of two blocks) runs once on a pty with its calls on
// board.txt and Trivia.cfg traced, then once for every traced call and every failure that call
// can meet. After each run board.txt and Trivia.cfg are each wholly old or wholly new (new only
// once the clean run had renamed it into place before the failing call), no new file is left
// beside them, the report shows the number that call's failure is documented to give (the sweep's
// own table below, not the setup program's) and ends the run with it, and an interrupted call is
// restarted: the run ends as the clean one.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/doorsetup_e2e.h"
#include "tests/e2e/fault_sweep.h"

namespace testkit {
namespace {

// The traced files, in the order ZANDORO_FAULT_FILE names them.
constexpr std::string_view Files[] = {"board.txt", "Trivia.cfg"};
// How a file reads when it is not there.
const std::string Missing = "(missing)";

// The files before the run: both from an earlier run, or none yet.
struct Start {
  const char* name;
  std::string files[2];
};
const Start Starts[] = {
    {"earlier_files", {"OLDBOARD\r\n", "old name\r\nold first\r\nold last\r\n"}},
    {"no_files_yet", {Missing, Missing}},
};

void PrintTo(const Start& start, std::ostream* os) {
  *os << start.name;
}

// The nine answers, the first long enough that Trivia.cfg takes two blocks.
ConfigAnswers Answers() {
  ConfigAnswers answers = SampleAnswers;
  answers[0] = std::string(126, 'x');
  return answers;
}

const std::string NewFiles[] = {BoardBytes("SPITFIRE"), ConfigBytes(Answers())};

struct RunResult {
  ProcessStatus status;
  int reported = -1;  // the number in the report on the screen, -1 when there is none
  bool finished = false;
  std::string files[2];
  std::vector<std::string> names;
  std::vector<TracedCall> trace;  // of a clean run
  bool faulted = false;           // a fault changed a call
};

RunResult RunDialogue(const Start& start, const std::string& setting, bool keep_trace = false) {
  TempDir dir;
  TempDir traces;
  for (std::size_t i = 0; i < 2; ++i) {
    if (start.files[i] != Missing) dir.Write(Files[i], start.files[i]);
  }
  ChildSpec child;
  child.argv = {DOORSETUP_PATH};
  child.cwd = dir.str();
  child.env["LD_PRELOAD"] = LibraryPath;
  child.env[FileVariable] = std::string(Files[0]) + ":" + std::string(Files[1]);
  child.env[SettingVariable] = setting;
  child.env[TraceVariable] = (traces / "trace").string();
  child.env["ASAN_OPTIONS"] = ChildAsanOptions();

  RunResult result;
  {
    PtySession s(child);
    // The whole dialogue typed ahead once the keys reach the program as typed.
    if (WaitForRawMode(s)) {
      std::string keys = "2\r";
      for (const std::string& answer : Answers()) keys += answer + "\r";
      s.Send(keys);
    }
    result.status = s.WaitExit();
    for (int row = 1; row <= s.rows(); ++row) {
      if (const int number = RunErrorNumber(s.RowText(row)); number >= 0) result.reported = number;
    }
    result.finished = s.Contains("Your Trivia.Cfg File Was Created!");
  }
  for (std::size_t i = 0; i < 2; ++i) {
    result.files[i] = std::filesystem::exists(dir / Files[i]) ? dir.Read(Files[i]) : Missing;
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    result.names.push_back(entry.path().filename().string());
  }
  std::sort(result.names.begin(), result.names.end());
  // The clean run's calls; a failing run only needs to show that its fault was met.
  const std::string trace = (traces / "trace").string();
  if (setting.empty() || keep_trace) result.trace = ReadTrace(trace);
  result.faulted = TraceShowsAFault(trace);
  return result;
}

// --- The number each failure is reported with, written down from the setup files' errors. ---

// The step of a file's replacement a call belongs to: looking at the old file, making the new one
// beside it (and giving it the old one's permission bits), writing, syncing, closing it, and
// renaming it over the old one.
enum class Step { Examine, Create, Write, Sync, Close, Rename };

// Every errno the sweep injects (EffectsFor) at each step:
// - 3, path not found: a directory on the way that is not there (ENOENT, ENOTDIR);
// - 4, too many open files (EMFILE, ENFILE);
// - 5, access denied: every refusal (EACCES, EPERM, EISDIR), a read-only medium while the
//   directory is looked at or changed (EROFS), and no room for another directory entry (ENOSPC,
//   EDQUOT, EFBIG when making or renaming the file);
// - 101, disk full: no room while the data is written, synced or closed (ENOSPC, EDQUOT, EFBIG),
//   as the short write it stands for;
// - 150, medium write-protected: EROFS while the data is written, synced or closed;
// - 151, no such unit (ENXIO);
// - 161, read fault: EIO while the old file is looked at (the disk is read); 160, write fault:
//   EIO at every later step (the disk is written).
struct ErrnoNumbers {
  int err;
  int by_step[6];  // Examine, Create, Write, Sync, Close, Rename
};
// clang-format off
constexpr ErrnoNumbers Numbers[] = {
    //  errno   Examine Create Write Sync Close Rename
    {ENOENT,  {3,   3,   3,   3,   3,   3}},
    {ENOTDIR, {3,   3,   3,   3,   3,   3}},
    {EMFILE,  {4,   4,   4,   4,   4,   4}},
    {ENFILE,  {4,   4,   4,   4,   4,   4}},
    {EACCES,  {5,   5,   5,   5,   5,   5}},
    {EPERM,   {5,   5,   5,   5,   5,   5}},
    {EISDIR,  {5,   5,   5,   5,   5,   5}},
    {EROFS,   {5,   5,   150, 150, 150, 5}},
    {ENOSPC,  {5,   5,   101, 101, 101, 5}},
    {EDQUOT,  {5,   5,   101, 101, 101, 5}},
    {EFBIG,   {5,   5,   101, 101, 101, 5}},
    {ENXIO,   {151, 151, 151, 151, 151, 151}},
    {EIO,     {161, 160, 160, 160, 160, 160}},
};
// clang-format on
constexpr int DiskFull = 101;  // also a write that stored fewer bytes than asked

int NumberFor(Step step, int err) {
  for (const ErrnoNumbers& row : Numbers) {
    if (row.err == err) return row.by_step[static_cast<int>(step)];
  }
  ADD_FAILURE() << "no number written down for " << strerrorname_np(err);
  return -1;
}

// The number a failing call leads to, or none when the run must end as the clean one. Where the new
// file cannot be made (a directory refusing it) or cannot be given the old file's bits or owner,
// an old file is written in place instead.
std::optional<int> ExpectedNumber(const Start& start, const TracedCall& call,
                                  const std::string& effect) {
  const bool old_file = start.files[call.file] != Missing;
  const int err = EffectErrno(effect);
  if (err == EINTR) return std::nullopt;  // restarted (or, for close, the descriptor is gone)
  switch (call.op) {
    case Op::Stat:
      // A name that is not there needs no look at an old file: the new one is written all the
      // same (with ordinary permission bits), and is renamed into place.
      if (err == ENOENT) return std::nullopt;
      return NumberFor(Step::Examine, err);
    case Op::Open:
      if (call.created && err == EACCES && old_file) return std::nullopt;
      return NumberFor(call.created ? Step::Create : Step::Examine, err);
    case Op::Fstat:
      return NumberFor(Step::Examine, err);
    case Op::Fchown:
    case Op::Fchmod:
      return std::nullopt;
    case Op::Write:
      if (err == 0) return DiskFull;  // a block stored only in part
      return NumberFor(Step::Write, err);
    case Op::Fsync:
      return NumberFor(Step::Sync, err);
    case Op::Close:
      // The look at the old file wrote nothing through its descriptor: its close has nothing
      // to report.
      if (!call.created) return std::nullopt;
      return NumberFor(Step::Close, err);
    case Op::Rename:
      return NumberFor(Step::Rename, err);
    default:
      ADD_FAILURE() << "doorsetup made an unexpected call: " << OpNames[static_cast<int>(call.op)];
      return std::nullopt;
  }
}

// Whether the clean run had renamed file `file` into place before call `index`.
bool RenamedBefore(const std::vector<TracedCall>& clean, std::size_t index, int file) {
  for (std::size_t i = 0; i < index; ++i) {
    if (clean[i].op == Op::Rename && clean[i].file == file) return true;
  }
  return false;
}

SweepVerdict Judge(const Start& start, const RunResult& clean, const SweepCase& c,
                   const RunResult& run) {
  const TracedCall& call = clean.trace[c.index];
  SweepVerdict verdict;
  verdict.injected = run.faulted;
  if (!verdict.injected) verdict.Problem("the failing call was never made");

  const std::optional<int> number = ExpectedNumber(start, call, c.effect);
  if (!number) {
    if (run.status != clean.status || !run.finished) {
      verdict.Problem("ended as " + run.status.ToString() + ", not as the clean run");
    }
  } else if (run.status != ProcessStatus::Exited(*number) || run.reported != *number ||
             run.finished) {
    verdict.Problem("ended as " + run.status.ToString() + " with report " +
                    std::to_string(run.reported) + ", not " + std::to_string(*number));
  }
  std::vector<std::string> names;
  for (int file = 0; file < 2; ++file) {
    const bool is_new = !number || RenamedBefore(clean.trace, c.index, file);
    const std::string& expected = is_new ? NewFiles[file] : start.files[file];
    if (expected != Missing) names.emplace_back(Files[file]);
    if (run.files[file] != expected) {
      verdict.damaged = true;
      verdict.Problem(std::string(Files[file]) + " is " + testing::PrintToString(run.files[file]) +
                      ", not " + (is_new ? "new" : "old"));
    }
  }
  std::sort(names.begin(), names.end());
  if (run.names != names) {
    verdict.damaged = true;
    verdict.Problem("files left: " + testing::PrintToString(run.names));
  }
  return verdict;
}

class DoorsetupFaultSweep : public testing::TestWithParam<Start> {};

TEST_P(DoorsetupFaultSweep, EveryFileCallOfTheWholeDialogueFailedInTurn) {
  const Start& start = GetParam();
  const RunResult clean = RunDialogue(start, "");
  ASSERT_EQ(clean.status, ProcessStatus::Exited(0));
  ASSERT_TRUE(clean.finished);
  ASSERT_EQ(clean.files[0], NewFiles[0]);
  ASSERT_EQ(clean.files[1], NewFiles[1]);
  ASSERT_EQ(clean.names, (std::vector<std::string>{"Trivia.cfg", "board.txt"}));
  ASSERT_FALSE(clean.trace.empty());
  for (const TracedCall& call : clean.trace) ASSERT_FALSE(call.injected);
  for (int file = 0; file < 2; ++file) {
    ASSERT_TRUE(RenamedBefore(clean.trace, clean.trace.size(), file)) << Files[file];
  }

  const std::vector<SweepCase> cases = SweepCases(clean.trace);
  std::vector<SweepVerdict> verdicts(cases.size());
  RunEach(cases.size(), [&](std::size_t i) {
    const TracedCall& call = clean.trace[cases[i].index];
    const std::string setting = FailingSetting(call, cases[i].effect);
    const std::optional<int> number = ExpectedNumber(start, call, cases[i].effect);
    const RunResult run = RunDialogue(start, setting, number.has_value());
    verdicts[i] = Judge(start, clean, cases[i], run);
    if (!number) return;
    // The new file's removal failing too: the number stays the first fault's, and the files
    // under their own names are as the first fault left them (only the new one may stay).
    for (const TracedCall& clean_up : CleanUpCalls(run.trace)) {
      const RunResult both = RunDialogue(start, setting + "," + FailingSetting(clean_up, "EIO"));
      ++verdicts[i].clean_up_runs;
      if (both.status != run.status || both.reported != run.reported ||
          both.files[0] != run.files[0] || both.files[1] != run.files[1]) {
        verdicts[i].Problem("with " + std::string(OpNames[static_cast<int>(clean_up.op)]) + " " +
                            std::to_string(clean_up.nth) + " failing too: ended as " +
                            both.status.ToString() + " with report " +
                            std::to_string(both.reported));
      }
    }
  });
  const SweepFigures figures = Tally(clean.trace, cases, verdicts);
  figures.Report(std::string("doorsetup, whole dialogue, ") + start.name);
  EXPECT_EQ(figures.files_damaged, 0U);
}

INSTANTIATE_TEST_SUITE_P(Starts, DoorsetupFaultSweep, testing::ValuesIn(Starts),
                         [](const testing::TestParamInfo<Start>& info) { return info.param.name; });

}  // namespace
}  // namespace testkit
