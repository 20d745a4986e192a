// Every file call of doorsetup's whole dialogue failed in turn: the dialogue (type 2, so both
// files are written, and a Trivia.cfg of two blocks) runs once on a pty with its calls on
// board.txt and Trivia.cfg traced, then once for every traced call and every failure that call
// can meet. After each run board.txt and Trivia.cfg are each wholly old or wholly new (new only
// once the clean run had renamed it into place before the failing call), no new file is left
// beside them, the report shows the number the setup program's errno table gives for that call
// and ends the run with it, and an interrupted call is restarted: the run ends as the clean one.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "doorsetup/setup_errors.h"
#include "tests/e2e/doorsetup_e2e.h"
#include "tests/e2e/fault_sweep.h"

namespace testkit {
namespace {

using common::ReplaceStep;
using doorsetup::IoResult;
using doorsetup::IoResultForErrno;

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

// The number a failing call leads to, or none when the run must end as the clean one.
std::optional<IoResult> ExpectedNumber(const TracedCall& call, const std::string& effect) {
  const int err = EffectErrno(effect);
  if (err == EINTR) return std::nullopt;  // restarted (or, for close, the descriptor is gone)
  switch (call.op) {
    case Op::Stat:
      // A name that is not there needs no look at an old file: the new one is written all the
      // same (with ordinary permission bits), and is renamed into place.
      if (err == ENOENT) return std::nullopt;
      return IoResultForErrno(ReplaceStep::Examine, err);
    case Op::Open:
      return IoResultForErrno(call.created ? ReplaceStep::Create : ReplaceStep::Examine, err);
    case Op::Fstat:
      return IoResultForErrno(ReplaceStep::Examine, err);
    case Op::Fchown:
      // The owner is given where the process may give it; a refusal keeps the file its own.
      return std::nullopt;
    case Op::Fchmod:
      return IoResultForErrno(ReplaceStep::Create, err);
    case Op::Write:
      if (err == 0) return doorsetup::DiskWriteError;  // a block stored only in part
      return IoResultForErrno(ReplaceStep::Write, err);
    case Op::Fsync:
      return IoResultForErrno(ReplaceStep::Sync, err);
    case Op::Close:
      // The look at the old file wrote nothing through its descriptor: its close has nothing
      // to report.
      if (!call.created) return std::nullopt;
      return IoResultForErrno(ReplaceStep::Close, err);
    case Op::Rename:
      return IoResultForErrno(ReplaceStep::Rename, err);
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

  const std::optional<IoResult> number = ExpectedNumber(call, c.effect);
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
    const std::optional<IoResult> number = ExpectedNumber(call, cases[i].effect);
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
