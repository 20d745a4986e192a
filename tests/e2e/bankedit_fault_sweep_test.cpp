// Every file call of bankedit's flows failed in turn: each flow runs once with its calls on
// QUESTION.DAT traced, then once for every traced call and every failure that call can meet.
// After each run QUESTION.DAT holds whole records only, each record as it was or as the clean
// run left it, and no record that the flow would have written after the failing call changed; a
// new bank, written whole under a hidden name and renamed into place, is there whole or not at
// all, and no other file is left;
// the report names the error that call's failure is documented to give (the sweep's own table
// below, not the editor's), its number is the exit status, and an interrupted call is restarted:
// the run ends exactly as the clean run.
// The flows run headless (standard input a script, the dialogue written to a pipe), so a
// sweep of a thousand calls stays quick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/bankedit_e2e.h"
#include "tests/e2e/fault_sweep.h"

namespace testkit {
namespace {

struct Flow {
  const char* name;
  std::optional<std::string> old_file;  // QUESTION.DAT before the run; none: no file at all
  std::string script;                   // the lines typed
};

// A flow is named by its name in test output.
void PrintTo(const Flow& flow, std::ostream* os) {
  *os << flow.name;
}

// The blank list with the first two slots filled.
std::string TwoQuestionsAndBlanks() {
  return Records(4, [](int n) { return n <= 2 ? Numbered(n) : BlankRecord(n); });
}

const Flow Flows[] = {
    {"list maker, new file", std::nullopt, "2\ry\r"},
    {"list maker, existing file", Records(5, Numbered), "2\ry\r"},
    // Two questions added, into slots 3 and 4.
    {"adder", TwoQuestionsAndBlanks(),
     "1\r\r3\rFIRST?\rA1\rB1\rC1\rD1\rA\ry\rSECOND?\rA2\rB2\rC2\rD2\rB\rn\r4\r"},
    // Question 2 in edit mode, its choice A replaced in one pass.
    {"field editor", Records(3, Numbered), "1\r\r2\r2\r2\rNEW CHOICE\rn\r4\r"},
};

struct RunResult {
  SpawnedRun headless;
  std::optional<std::string> file;
  std::vector<std::string> others;  // the directory's other files
  std::vector<TracedCall> trace;    // of a clean run
  bool faulted = false;             // a fault changed a call
};

class BankeditFaultSweep : public testing::TestWithParam<Flow> {
 protected:
  // One run of the flow in a fresh directory, with `setting` given to the shim.
  static RunResult Run(const Flow& flow, const std::string& setting, bool keep_trace = false) {
    TempDir dir;
    TempDir traces;
    if (flow.old_file) dir.Write("QUESTION.DAT", *flow.old_file);
    ChildSpec child = Bankedit(dir);
    child.env["LD_PRELOAD"] = LibraryPath;
    child.env[SettingVariable] = setting;
    child.env[TraceVariable] = (traces / "trace").string();
    child.env["ASAN_OPTIONS"] = ChildAsanOptions();
    RunResult result;
    result.headless = SpawnHeadless(child, flow.script, traces);
    if (std::filesystem::exists(dir / "QUESTION.DAT")) result.file = dir.Read("QUESTION.DAT");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      if (entry.path().filename() != "QUESTION.DAT") result.others.push_back(entry.path());
    }
    // The clean run's calls; a failing run only needs to show that its fault was met.
    const std::string trace = (traces / "trace").string();
    if (setting.empty() || keep_trace) result.trace = ReadTrace(trace);
    result.faulted = TraceShowsAFault(trace);
    return result;
  }
};

// --- What each failure is reported as, written down from the causes of the editor's errors. ---

// A fatal report: its number, which is also the exit status, and its message.
struct Report {
  int number;
  std::string_view message;
  friend bool operator==(const Report&, const Report&) = default;
};
constexpr Report DeviceFault{25, "Device fault"};
constexpr Report DeviceIoError{57, "Device I/O error"};
constexpr Report DiskFull{61, "Disk full"};
constexpr Report TooManyFiles{67, "Too many files"};
constexpr Report DeviceUnavailable{68, "Device unavailable"};
constexpr Report PermissionDenied{70, "Permission denied"};
constexpr Report PathFileAccess{75, "Path/File access error"};
constexpr Report PathNotFound{76, "Path not found"};

// The step of the question file a call belongs to.
enum class Step { Open, Create, Read, Write, Truncate, Close };

// Every errno the sweep injects (EffectsFor), and EBADF, which a read meets on a file that could
// only be opened for writing:
// - a directory that is not there (ENOENT, ENOTDIR) when opening or creating the file: "Path not
//   found"; met by a call on the open file, it is a refused access;
// - no descriptor left (EMFILE, ENFILE), or no directory entry left to create the file in
//   (ENOSPC, EDQUOT when creating): "Too many files";
// - no room when writing or cutting back (ENOSPC, EDQUOT, EFBIG): "Disk full";
// - a write-protected medium (EROFS), at any step: "Permission denied", its message;
// - a unit that is not there (ENXIO): "Device unavailable";
// - EIO: a hardware failure reading ("Device I/O error") when opening, creating or reading, a
//   write fault ("Device fault") when writing, cutting back or closing (a delayed write);
// - any other refusal (EACCES, EPERM, EISDIR, EBADF), and a close failing for any other reason:
//   "Path/File access error".
// Only a refusal of the access itself (EACCES, EPERM, EROFS) makes the open try write-only, then
// read-only access.
struct ErrnoReports {
  int err;
  bool narrower_access;
  Report by_step[6];  // Open, Create, Read, Write, Truncate, Close
};
// clang-format off
const ErrnoReports Reports[] = {
    //  errno  narrower Open               Create             Read               Write             Truncate          Close
    {ENOENT,  false, {PathNotFound,      PathNotFound,      PathFileAccess,    PathFileAccess,   PathFileAccess,   PathFileAccess}},
    {ENOTDIR, false, {PathNotFound,      PathNotFound,      PathFileAccess,    PathFileAccess,   PathFileAccess,   PathFileAccess}},
    {EACCES,  true,  {PathFileAccess,    PathFileAccess,    PathFileAccess,    PathFileAccess,   PathFileAccess,   PathFileAccess}},
    {EPERM,   true,  {PathFileAccess,    PathFileAccess,    PathFileAccess,    PathFileAccess,   PathFileAccess,   PathFileAccess}},
    {EROFS,   true,  {PermissionDenied,  PermissionDenied,  PermissionDenied,  PermissionDenied, PermissionDenied, PermissionDenied}},
    {EISDIR,  false, {PathFileAccess,    PathFileAccess,    PathFileAccess,    PathFileAccess,   PathFileAccess,   PathFileAccess}},
    {EBADF,   false, {PathFileAccess,    PathFileAccess,    PathFileAccess,    PathFileAccess,   PathFileAccess,   PathFileAccess}},
    {EMFILE,  false, {TooManyFiles,      TooManyFiles,      PathFileAccess,    PathFileAccess,   PathFileAccess,   PathFileAccess}},
    {ENFILE,  false, {TooManyFiles,      TooManyFiles,      PathFileAccess,    PathFileAccess,   PathFileAccess,   PathFileAccess}},
    {ENOSPC,  false, {PathFileAccess,    TooManyFiles,      PathFileAccess,    DiskFull,         DiskFull,         PathFileAccess}},
    {EDQUOT,  false, {PathFileAccess,    TooManyFiles,      PathFileAccess,    DiskFull,         DiskFull,         PathFileAccess}},
    {EFBIG,   false, {PathFileAccess,    PathFileAccess,    PathFileAccess,    DiskFull,         DiskFull,         PathFileAccess}},
    {ENXIO,   false, {DeviceUnavailable, DeviceUnavailable, DeviceUnavailable, DeviceUnavailable, DeviceUnavailable, DeviceUnavailable}},
    {EIO,     false, {DeviceIoError,     DeviceIoError,     DeviceIoError,     DeviceFault,      DeviceFault,      DeviceFault}},
    {ENOLCK,  false, {PathFileAccess,    PathFileAccess,    PathFileAccess,    PathFileAccess,   PathFileAccess,   PathFileAccess}},
};
// clang-format on

const ErrnoReports& ReportsFor(int err) {
  for (const ErrnoReports& row : Reports) {
    if (row.err == err) return row;
  }
  ADD_FAILURE() << "no report written down for " << strerrorname_np(err);
  static constexpr Report None{-1, "(none written down)"};
  static const ErrnoReports Unknown{err, false, {None, None, None, None, None, None}};
  return Unknown;
}

Report ReportFor(Step step, int err) {
  return ReportsFor(err).by_step[static_cast<int>(step)];
}

// Whether the clean run made a new bank whole under a hidden name, and renamed it into place.
bool MadeWhole(const std::vector<TracedCall>& clean) {
  return std::any_of(clean.begin(), clean.end(),
                     [](const TracedCall& call) { return call.op == Op::Rename; });
}

// The report a failing call leads to, or none when the run must end as the clean one.
std::optional<Report> ExpectedReport(const std::vector<TracedCall>& clean, std::size_t index,
                                     const std::string& effect, bool old_exists) {
  const TracedCall& call = clean[index];
  const int err = EffectErrno(effect);
  if (err == EINTR) return std::nullopt;  // restarted (or, for close, the descriptor is gone)
  if (effect.starts_with("part=")) return std::nullopt;  // the rest of the write follows
  auto earlier_create = [&] {
    for (std::size_t i = 0; i < index; ++i) {
      if (clean[i].op == Op::Open && clean[i].created) return true;
    }
    return false;
  };
  switch (call.op) {
    case Op::Stat:
      // A write's look at the path, under its lock: a name that names nothing is a file gone.
      if (index > 0 && clean[index - 1].op == Op::Flock) {
        return err == ENOENT ? PermissionDenied : ReportFor(Step::Write, err);
      }
      // The look before the open only refuses what is not a regular file; a failure to look
      // is met again, and reported, by the open, which here succeeds. Before a new bank is made
      // whole the look is that of its open: only a name that is not there goes on.
      if (MadeWhole(clean) && err != ENOENT) return ReportFor(Step::Open, err);
      return std::nullopt;
    case Op::Open:
      if (call.created) return ReportFor(Step::Create, err);
      // A file missing at the first open is created, which finds it there and leaves it whole.
      if (err == ENOENT && !earlier_create()) return std::nullopt;
      // A refused read-write open falls back to write-only access, which finds no file when
      // there was none yet, and otherwise gives a descriptor on which the flow's first read is
      // refused.
      if (ReportsFor(err).narrower_access) {
        // A refusal that is a lock or a write-protected disk is what the report names.
        if (!old_exists && !earlier_create()) {
          const Report refused = ReportFor(Step::Open, err);
          return refused == PermissionDenied ? refused : ReportFor(Step::Open, ENOENT);
        }
        return ReportFor(Step::Read, EBADF);
      }
      return ReportFor(Step::Open, err);
    case Op::Fstat:
      return ReportFor(Step::Open, err);
    case Op::Pread:
      if (err == 0) return std::nullopt;  // a short read is read on
      return ReportFor(Step::Read, err);
    case Op::Pwrite:
      if (err == 0) return DiskFull;  // the rest of the record finds no room
      return ReportFor(Step::Write, err);
    case Op::Ftruncate:
      return ReportFor(Step::Truncate, err);
    case Op::Close:
      return ReportFor(Step::Close, err);
    case Op::Flock: {
      // Each record call's lock, then its unlock, which cannot fail on an open descriptor and is
      // not looked at. A write's lock is followed by its look at the path.
      if (call.nth % 2 == 0) return std::nullopt;
      const bool for_write = index + 1 < clean.size() && clean[index + 1].op == Op::Stat;
      return ReportFor(for_write ? Step::Write : Step::Read, err);
    }
    // A new bank's file, written whole under a hidden name and renamed into place: its sync meets
    // what a write meets, and its rename makes the bank's name as creating it would.
    case Op::Write:
      if (err == 0) return DiskFull;
      [[fallthrough]];
    case Op::Fsync:
      return ReportFor(Step::Write, err);
    case Op::Rename:
      return ReportFor(Step::Create, err);
    default:
      ADD_FAILURE() << "bankedit made an unexpected call: " << OpNames[static_cast<int>(call.op)];
      return std::nullopt;
  }
}

// QUESTION.DAT after the first `writes` writes of the clean run and the first `kept` bytes of
// the next one: the old file with those records as the clean run left them. Missing only while
// the clean run had not created it.
std::optional<std::string> StateAfter(const std::optional<std::string>& old,
                                      const std::string& clean_file,
                                      const std::vector<TracedCall>& clean, std::size_t index,
                                      std::size_t writes, std::size_t kept = 0) {
  bool exists = old.has_value();
  for (std::size_t i = 0; i < index; ++i) {
    if (clean[i].op == Op::Open && clean[i].created) exists = true;
  }
  if (!exists) return std::nullopt;
  std::string bytes = old.value_or("");
  std::size_t done = 0;
  for (const TracedCall& call : clean) {
    if (call.op != Op::Pwrite) continue;
    const auto offset = static_cast<std::size_t>(call.offset);
    const std::size_t count = done < writes ? static_cast<std::size_t>(call.count)
                                            : std::min(kept, static_cast<std::size_t>(call.count));
    if (count == 0) break;
    if (bytes.size() < offset + count) bytes.resize(offset + count, '\0');
    bytes.replace(offset, count, clean_file, offset, count);
    if (++done > writes) break;
  }
  return bytes;
}

std::size_t WritesBefore(const std::vector<TracedCall>& clean, std::size_t index) {
  std::size_t writes = 0;
  for (std::size_t i = 0; i < index; ++i) writes += clean[i].op == Op::Pwrite;
  return writes;
}

// The bytes a short write lets through ("short=N"), 0 for any other effect.
std::size_t BytesLetThrough(const std::string& effect) {
  return effect.starts_with("short=") ? std::stoul(effect.substr(6)) : 0;
}

// Where the short writes of a write of whole records stop (bytes from its start), `before` and
// `after` being what its bytes held before it and what it leaves: inside the bytes it changes of
// the record it stops in, so that a torn record cannot pass for whole. A write of one record
// stops once inside it; one of several in its first, its second, the first past the old end of
// the file, its middle and its last record, and once at the end of its second record.
std::vector<std::size_t> ShortWriteCuts(std::string_view before, std::string_view after) {
  const std::size_t records = after.size() / RecordSize;
  auto inside = [&](std::size_t r) {
    const std::size_t at = r * RecordSize;
    return at + CutInside(before.substr(std::min(at, before.size()), RecordSize),
                          after.substr(at, RecordSize));
  };
  if (records <= 1) return {inside(0)};
  std::vector<std::size_t> cuts;
  for (const std::size_t r :
       {std::size_t{0}, std::size_t{1}, before.size() / RecordSize, records / 2, records - 1}) {
    if (r < records) cuts.push_back(inside(r));
  }
  cuts.push_back(2 * RecordSize);
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

// The records of `file` that are neither as they were nor as the clean run left them, or that
// are not whole; for the failure message.
std::string Damage(const std::optional<std::string>& file, const std::optional<std::string>& old,
                   const std::string& clean_file) {
  if (!file) return "QUESTION.DAT is missing";
  std::string damage;
  if (file->size() % RecordSize != 0) {
    damage += "length " + std::to_string(file->size()) + " is not whole records; ";
  }
  for (std::size_t start = 0; start < file->size(); start += RecordSize) {
    const std::string record = file->substr(start, RecordSize);
    const bool was = old && old->substr(std::min(start, old->size()), RecordSize) == record;
    const bool is_new = clean_file.substr(std::min(start, clean_file.size()), RecordSize) == record;
    if (!was && !is_new) damage += "record " + std::to_string(start / RecordSize + 1) + " torn; ";
  }
  return damage.empty() ? "records whole, but not the flow's state at the failing call" : damage;
}

// What one failing run showed against the rules: "" when it kept them all.
SweepVerdict Judge(const Flow& flow, const RunResult& clean, const SweepCase& c,
                   const RunResult& run) {
  const TracedCall& call = clean.trace[c.index];
  SweepVerdict verdict;
  verdict.injected = run.faulted;
  if (!verdict.injected) verdict.Problem("the failing call was never made");
  if (!run.headless.err.empty()) verdict.Problem("standard error: " + run.headless.err);

  const std::optional<Report> report =
      ExpectedReport(clean.trace, c.index, c.effect, flow.old_file.has_value());
  if (!run.others.empty()) {
    verdict.damaged = true;
    verdict.Problem("files left: " + testing::PrintToString(run.others));
  }
  if (!report &&
      (run.headless.status != clean.headless.status || run.headless.out != clean.headless.out)) {
    verdict.Problem("ended as " + run.headless.status.ToString() + ", not as the clean run: " +
                    run.headless.out.substr(run.headless.out.size() -
                                            std::min<std::size_t>(80, run.headless.out.size())));
  }
  if (report) {
    const std::string& out = run.headless.out;
    const std::size_t last_line = out.size() < 3 ? 0 : out.rfind("\r\n", out.size() - 3);
    const std::string message = FatalReportInText(out.substr(std::min(last_line, out.size())));
    if (run.headless.status != ProcessStatus::Exited(report->number) ||
        message != report->message) {
      verdict.Problem("ended as " + run.headless.status.ToString() + " with \"" + message +
                      "\", not " + std::to_string(report->number) + " \"" +
                      std::string(report->message) + "\"");
    }
  }
  bool whole = false;
  if (MadeWhole(clean.trace)) {
    whole = run.file == (report ? std::nullopt : clean.file);
  } else if (!report) {
    whole = run.file == clean.file;
  } else {
    // Of a write that stopped part-way, the records it wrote whole stay; nothing else of it.
    const std::size_t kept = call.op == Op::Pwrite ? BytesLetThrough(c.effect) : 0;
    whole =
        run.file == StateAfter(flow.old_file, *clean.file, clean.trace, c.index,
                               WritesBefore(clean.trace, c.index), kept / RecordSize * RecordSize);
  }
  if (!whole) {
    verdict.damaged = true;
    verdict.Problem("QUESTION.DAT: " + Damage(run.file, flow.old_file, *clean.file));
  }
  return verdict;
}

TEST_P(BankeditFaultSweep, EveryFileCallFailedInTurn) {
  const Flow& flow = GetParam();
  const RunResult clean = Run(flow, "");
  ASSERT_EQ(clean.headless.status, ProcessStatus::Exited(0)) << clean.headless.out;
  ASSERT_TRUE(clean.file.has_value());
  ASSERT_NE(clean.file, flow.old_file) << "the flow changes nothing";
  ASSERT_FALSE(clean.trace.empty());
  for (const TracedCall& call : clean.trace) {
    ASSERT_FALSE(call.injected);
    // The expected states are built from the clean file: each write is of whole records, and
    // each record is written once.
    if (call.op == Op::Pwrite) {
      ASSERT_EQ(call.offset % static_cast<long>(RecordSize), 0);
      ASSERT_EQ(call.count % static_cast<long>(RecordSize), 0);
      ASSERT_GT(call.count, 0);
    }
  }
  // A short write stops inside the bytes it changes, at a few places of a write of several
  // records (ShortWriteCuts); such a write is also cut short once and continued.
  std::vector<SweepCase> cases;
  for (SweepCase& c : SweepCases(clean.trace)) {
    const TracedCall& call = clean.trace[c.index];
    if (call.op != Op::Pwrite || !c.effect.starts_with("short=")) {
      cases.push_back(std::move(c));
      continue;
    }
    const std::string before = StateAfter(flow.old_file, *clean.file, clean.trace, c.index,
                                          WritesBefore(clean.trace, c.index))
                                   .value_or("");
    const auto offset = static_cast<std::size_t>(call.offset);
    const std::string_view after =
        std::string_view(*clean.file).substr(offset, static_cast<std::size_t>(call.count));
    const std::vector<std::size_t> cuts =
        ShortWriteCuts(std::string_view(before).substr(std::min(offset, before.size())), after);
    for (const std::size_t cut : cuts) cases.push_back({c.index, "short=" + std::to_string(cut)});
    if (cuts.size() > 1)
      cases.push_back({c.index, "part=" + std::to_string(cuts[cuts.size() / 2])});
  }
  std::vector<SweepVerdict> verdicts(cases.size());
  RunEach(cases.size(), [&](std::size_t i) {
    const TracedCall& call = clean.trace[cases[i].index];
    const std::string setting = FailingSetting(call, cases[i].effect);
    // Only a write that stopped part-way has something to take back.
    const bool repairs =
        (call.op == Op::Pwrite || call.op == Op::Write) && cases[i].effect.starts_with("short=");
    const RunResult run = Run(flow, setting, repairs);
    verdicts[i] = Judge(flow, clean, cases[i], run);
    const std::optional<Report> report =
        ExpectedReport(clean.trace, cases[i].index, cases[i].effect, flow.old_file.has_value());
    if (!repairs || !report) return;
    for (const TracedCall& clean_up : CleanUpCalls(run.trace)) {
      const RunResult both = Run(flow, setting + "," + FailingSetting(clean_up, "EIO"));
      ++verdicts[i].clean_up_runs;
      const std::string& out = both.headless.out;
      const std::size_t last_line = out.size() < 3 ? 0 : out.rfind("\r\n", out.size() - 3);
      const std::string message = FatalReportInText(out.substr(std::min(last_line, out.size())));
      if (both.headless.status != ProcessStatus::Exited(report->number) ||
          message != report->message) {
        verdicts[i].Problem("with " + std::string(OpNames[static_cast<int>(clean_up.op)]) + " " +
                            std::to_string(clean_up.nth) + " failing too: ended as " +
                            both.headless.status.ToString() + " with \"" + message + "\"");
      }
    }
  });
  const SweepFigures figures = Tally(clean.trace, cases, verdicts);
  figures.Report(flow.name);
  EXPECT_EQ(figures.files_damaged, 0U);
}

INSTANTIATE_TEST_SUITE_P(Flows, BankeditFaultSweep, testing::ValuesIn(Flows),
                         [](const testing::TestParamInfo<Flow>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace testkit
