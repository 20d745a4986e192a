// SIGINT, SIGTERM, SIGHUP, SIGQUIT, and SIGTSTP then SIGCONT, at every place where bankedit or
// doorsetup waits for a key or a line, and in the middle of every write to QUESTION.DAT,
// board.txt and Trivia.cfg. Afterwards the terminal's modes are the ones it had before the
// start, the cursor is visible in column 1 (on the next line when the program's was not), the
// attributes are reset, the program has ended as the host conventions say for that program and
// signal, and every file is whole: QUESTION.DAT only whole records, each its old or its new
// content; board.txt and Trivia.cfg each wholly old or wholly new, no new file left beside them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/doorsetup_e2e.h"
#include "tests/e2e/terminal_end.h"
#include "tests/support/prompt_tour.h"

namespace testkit {
namespace {

// --- How a signal is delivered, and how the program must end. ---

enum class Delivery { Sigint, Sigterm, Sighup, Sigquit, SigtstpSigcont };

constexpr Delivery Deliveries[] = {Delivery::Sigint, Delivery::Sigterm, Delivery::Sighup,
                                   Delivery::Sigquit, Delivery::SigtstpSigcont};

const char* DeliveryName(Delivery d) {
  static constexpr const char* Names[] = {"Sigint", "Sigterm", "Sighup", "Sigquit",
                                          "SigtstpSigcont"};
  return Names[static_cast<int>(d)];
}

// The name the fault shim takes.
const char* SignalName(Delivery d) {
  static constexpr const char* Names[] = {"SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT", "SIGTSTP"};
  return Names[static_cast<int>(d)];
}

int SignalOf(Delivery d) {
  static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
  return Signals[static_cast<int>(d)];
}

// Every signal the suite sends or has the shim raise; printed at the end.
int g_delivered = 0;

class DeliveredFigure : public testing::Environment {
 public:
  void TearDown() override { std::printf("signals: %d delivered\n", g_delivered); }
};
const testing::Environment* const Figure = testing::AddGlobalTestEnvironment(new DeliveredFigure);

// The status a run ends with when nothing interrupts it: the list maker's failing open ends with
// its error's number (Path/File access error, 75), everything else with 0.
ProcessStatus NormalEnd(const TourStop& stop) {
  return ProcessStatus::Exited(stop.files == TourFiles::QuestionFileDir ? 75 : 0);
}

// What each program's end must be after `d`: SIGINT is bankedit's break key (at a line the break
// ending, status 0 as a normal end; at a key wait a key, and the run ends as it was going to) and
// doorsetup's break (255); SIGTERM and SIGHUP end with 128 + signal; SIGQUIT ends by itself; a stop
// and a continue change nothing.
ProcessStatus ExpectedEnd(TourProgram program, Delivery d, ProcessStatus normal) {
  switch (d) {
    case Delivery::Sigint:
      return program == TourProgram::Doorsetup ? ProcessStatus::Exited(255) : normal;
    case Delivery::Sigterm:
    case Delivery::Sighup:
      return ProcessStatus::Exited(128 + SignalOf(d));
    case Delivery::Sigquit:
      return ProcessStatus::Signaled(SIGQUIT);
    case Delivery::SigtstpSigcont:
      return normal;
  }
  return normal;
}

// The keys that end a run normally from each stop (typed ahead in one go); a key wait needs
// none: keys are pressed until the program has ended.
const std::map<std::string, std::string>& FinishKeys() {
  static const std::map<std::string, std::string> keys = [] {
    std::map<std::string, std::string> k = {
        {"StartMenu", "3\r"},     {"ListMakerWarning", "n\r"},     {"EditorIntro", "\r4\r"},
        {"EditorMenu", "4\r"},    {"ViewerNumber", "0\r4\r"},      {"ViewerContinue", "\r0\r4\r"},
        {"EditNumber", "0\r4\r"}, {"EditWhichField", "7\rn\r4\r"}, {"EditMore", "n\r4\r"},
        {"AddAnother", "n\r4\r"}, {"ListFull", "\r4\r"},           {"SetupBbsType", "2\r"},
    };
    for (const char* field : {"Question", "A", "B", "C", "D", "Answer"}) {
      k[std::string("Edit") + field] = "X\rn\r4\r";
    }
    const std::vector<std::string> adder = {"Question", "A", "B", "C", "D", "Answer"};
    for (std::size_t i = 0; i < adder.size(); ++i) {
      std::string rest;
      for (std::size_t j = i; j < adder.size(); ++j) rest += "Z\r";
      k["Add" + adder[i]] = rest + "n\r4\r";
    }
    // Doorsetup's questions: the rest of the answers. The stops are named in the tour's order.
    std::vector<std::string> setup;
    for (const TourStop& stop : PromptTour()) {
      if (stop.program == TourProgram::Doorsetup && stop.name != "SetupBbsType") {
        setup.push_back(stop.name);
      }
    }
    for (std::size_t i = 0; i < setup.size(); ++i) {
      std::string rest;
      for (std::size_t j = i; j < setup.size(); ++j) rest += SampleAnswers[j] + "\r";
      k[setup[i]] = rest;
    }
    k["SetupBbsType"] += k[setup.front()];
    return k;
  }();
  return keys;
}

// --- Files. ---

// The directory's entries: regular files with their bytes, anything else marked as what it is.
std::map<std::string, std::string> DirectoryBytes(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    files[name] = entry.is_regular_file() ? dir.Read(name) : "<not a regular file>";
  }
  return files;
}

// QUESTION.DAT holds only whole records, each its old or its new content, and once one is old
// every later one is too (nothing after an interrupted write changed).
testing::AssertionResult WholeRecords(const std::string& old_bytes, const std::string& new_bytes,
                                      const std::string& got) {
  if (got.size() % RecordSize != 0) {
    return testing::AssertionFailure() << "a torn record: " << got.size() << " bytes";
  }
  auto record = [](const std::string& file, std::size_t i) {
    return i * RecordSize < file.size() ? file.substr(i * RecordSize, RecordSize) : "";
  };
  bool still_new = true;
  for (std::size_t i = 0; i < got.size() / RecordSize; ++i) {
    const std::string r = record(got, i);
    if (still_new && r == record(new_bytes, i)) continue;
    still_new = false;
    if (r != record(old_bytes, i)) {
      return testing::AssertionFailure() << "record " << i + 1 << " is neither old nor new, or "
                                         << "new after an old one";
    }
  }
  return testing::AssertionSuccess();
}

// Every file is whole: QUESTION.DAT as above, any other file wholly old or wholly new; no file
// but those of before and after (no temporary left).
testing::AssertionResult FilesWhole(const std::map<std::string, std::string>& old_files,
                                    const std::map<std::string, std::string>& new_files,
                                    const std::map<std::string, std::string>& got) {
  for (const auto& [name, bytes] : got) {
    const auto old_it = old_files.find(name);
    const auto new_it = new_files.find(name);
    if (old_it == old_files.end() && new_it == new_files.end()) {
      return testing::AssertionFailure() << "a file left behind: " << name;
    }
    const std::string old_bytes = old_it == old_files.end() ? "" : old_it->second;
    const std::string new_bytes = new_it == new_files.end() ? "" : new_it->second;
    if (name == "QUESTION.DAT" && bytes != "<not a regular file>") {
      if (testing::AssertionResult whole = WholeRecords(old_bytes, new_bytes, bytes); !whole) {
        return whole;
      }
    } else if (bytes != old_bytes && bytes != new_bytes) {
      return testing::AssertionFailure() << name << " is neither wholly old nor wholly new";
    }
  }
  for (const auto& [name, bytes] : old_files) {
    if (!got.contains(name) && new_files.contains(name)) {
      return testing::AssertionFailure() << name << " has gone";
    }
  }
  return testing::AssertionSuccess();
}

// --- A run, driven to a stop, given a signal, and ended. ---

struct TourRun {
  TempDir dir;
  TempDir aside;  // the job-control wrapper's pid file, kept out of the program's directory
  TourSession tour;
  pid_t pid = 0;
  PtySession& s() { return *tour.session; }
};

// The stop's program started (under job control when it is to be stopped, with `env` added)
// and driven to `stop`.
void Start(TourRun& run, const TourStop& stop, bool job_control,
           const std::map<std::string, std::string>& env = {}) {
  ChildSpec child = TourChild(stop, run.dir);
  child.limits.push_back({RLIMIT_CORE, 0});  // SIGQUIT would dump core
  for (const auto& [name, value] : env) child.env[name] = value;
  const std::string pid_file = (run.aside / "pid").string();
  if (job_control) child = UnderJobControl(child, pid_file);
  run.tour = StartAt(stop, run.dir, child);
  ASSERT_TRUE(run.tour.reached);
  run.pid = job_control ? PidFromFile(pid_file) : run.s().pid();
  ASSERT_GT(run.pid, 0);
}

// Sends `sig` and counts it.
void Deliver(TourRun& run, int sig) {
  ASSERT_EQ(::kill(run.pid, sig), 0);
  ++g_delivered;
}

// While the program is stopped the terminal is given back; continued, it is in raw mode again
// (unless it has nothing left to read and has ended).
void CheckStoppedThenContinue(TourRun& run) {
  PtySession& s = run.s();
  EXPECT_TRUE(SameModes(s.InitialModes(), s.Modes())) << "while stopped";
  EXPECT_TRUE(s.Cursor().visible) << "while stopped";
  EXPECT_TRUE(EndsWithReset(s.Raw())) << "while stopped";
  Deliver(run, SIGCONT);
  ASSERT_TRUE(WaitUntil(
      s, [&] { return ProcessState(run.pid) != 'T' && (s.ended() || IsRaw(s.Modes())); },
      "raw mode again"));
}

// The end: keys pressed past a key wait if there is one; then the terminal as it was found, the
// shell's prompt to start on a line of its own.
void ExpectEnd(TourRun& run, const ProcessStatus& want) {
  PtySession& s = run.s();
  EXPECT_EQ(WaitExitPastKeyWait(s), want) << s.ScreenDump();
  EXPECT_TRUE(TerminalGivenBack(s)) << s.ScreenDump();
  EXPECT_TRUE(PromptStartsOnALineOfItsOwn(s));
}

// The files a run from `stop` leaves when `keys` are typed there and nothing interrupts it.
std::map<std::string, std::string> UninterruptedFiles(const TourStop& stop,
                                                      const std::string& keys) {
  TourRun run;
  Start(run, stop, false);
  if (testing::Test::HasFatalFailure()) return {};
  run.s().Send(keys);
  EXPECT_EQ(WaitExitPastKeyWait(run.s()), NormalEnd(stop)) << run.s().ScreenDump();
  return DirectoryBytes(run.dir);
}

// --- At every prompt. ---

struct PromptCase {
  const TourStop* stop;
  Delivery delivery;
};

void PrintTo(const PromptCase& c, std::ostream* os) {
  *os << c.stop->name << " " << DeliveryName(c.delivery);
}

std::vector<PromptCase> PromptCases() {
  std::vector<PromptCase> cases;
  for (const TourStop& stop : PromptTour()) {
    for (Delivery d : Deliveries) cases.push_back({&stop, d});
  }
  return cases;
}

class SignalsAtPrompts : public testing::TestWithParam<PromptCase> {};

TEST_P(SignalsAtPrompts, TerminalGivenBackStatusAsAgreedFilesWhole) {
  const TourStop& stop = *GetParam().stop;
  const Delivery d = GetParam().delivery;
  const bool stops = d == Delivery::SigtstpSigcont;
  const bool bankedit = stop.program == TourProgram::Bankedit;
  TourRun run;
  Start(run, stop, stops);
  if (HasFatalFailure()) return;
  PtySession& s = run.s();
  // Waiting at a prompt, the program has no write under way: what the files hold now is what a
  // signal that ends the program must leave.
  const std::map<std::string, std::string> at_prompt = DirectoryBytes(run.dir);

  if (stops) {
    ASSERT_TRUE(StopAndWait(s, run.pid));
    ++g_delivered;
    CheckStoppedThenContinue(run);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitAtStop(s, stop)) << "drawn again after the stop";
    const std::string finish = stop.key_wait ? "" : FinishKeys().at(stop.name);
    s.Send(finish);
    ExpectEnd(run, NormalEnd(stop));
    EXPECT_EQ(DirectoryBytes(run.dir), UninterruptedFiles(stop, finish));
    return;
  }

  Deliver(run, SignalOf(d));
  if (d == Delivery::Sigint && !stop.key_wait) {
    // The break ending: its mark after the typed text, then (bankedit) the key wait.
    EXPECT_TRUE(s.WaitForScreenContains(bankedit ? "*Break*" : BreakMark)) << s.ScreenDump();
  }
  ExpectEnd(run, ExpectedEnd(stop.program, d, NormalEnd(stop)));
  EXPECT_EQ(DirectoryBytes(run.dir), at_prompt);
}

INSTANTIATE_TEST_SUITE_P(EveryPrompt, SignalsAtPrompts, testing::ValuesIn(PromptCases()),
                         [](const auto& info) {
                           return info.param.stop->name + DeliveryName(info.param.delivery);
                         });

// --- In the middle of every write. ---

struct WriteCase {
  std::string name;
  const char* stop;    // the stop the writes start from
  std::string keys;    // typed there: the writes follow
  std::string file;    // the file the shim works on ("" for QUESTION.DAT)
  Op op;               // the call the signal comes in,
  int nth;             // the how-manyeth of its kind on that file,
  int part;            // after this many bytes of it (the rest left to the program); 0: after
                       // the whole call
  std::string finish;  // after a stop and a continue: the keys that end the run
};

struct WriteSignalCase {
  const WriteCase* write;
  Delivery delivery;
};

void PrintTo(const WriteSignalCase& c, std::ostream* os) {
  *os << c.write->name << " " << DeliveryName(c.delivery);
}

const std::vector<WriteCase>& Writes() {
  // bankedit writes a record again from where a short write left off; doorsetup's one request
  // per block is whole or a full disk, so its signals come in whole calls.
  static const std::vector<WriteCase> writes = {
      // The blanking rewrites records 1 to 3 of the file and adds 4 to 501, all in one write.
      // Each cut leaves a record torn (a mix of old and new bytes, or a part of a new one)
      // unless the program completes the write: in record 1, in record 5 (added), and in the
      // last record.
      {"ListMakerRecordInTheFile", "ListMakerWarning", "y\r", "", Op::Pwrite, 1, 5, ""},
      {"ListMakerRecordAddedToTheFile", "ListMakerWarning", "y\r", "", Op::Pwrite, 1,
       static_cast<int>(4 * RecordSize + 1), ""},
      {"ListMakerLastRecord", "ListMakerWarning", "y\r", "", Op::Pwrite, 1,
       static_cast<int>(501 * RecordSize - 100), ""},
      {"FieldEditorRecord", "EditQuestion", "NEW TEXT\r", "", Op::Pwrite, 1, 5, "n\r4\r"},
      {"AdderRecord", "AddAnswer", "C\r", "", Op::Pwrite, 1, 302, "n\r4\r"},
      {"BoardFile", "SetupBbsType", "2\r", "board.txt", Op::Write, 1, 0,
       FinishKeys().at("SetupBbsName")},
      {"BoardFileRename", "SetupBbsType", "2\r", "board.txt", Op::Rename, 1, 0,
       FinishKeys().at("SetupBbsName")},
      {"ConfigFile", "SetupTurns", "10\r", "Trivia.cfg", Op::Write, 1, 0, ""},
      {"ConfigFileRename", "SetupTurns", "10\r", "Trivia.cfg", Op::Rename, 1, 0, ""},
  };
  return writes;
}

std::vector<WriteSignalCase> WriteSignalCases() {
  std::vector<WriteSignalCase> cases;
  for (const WriteCase& w : Writes()) {
    for (Delivery d : Deliveries) cases.push_back({&w, d});
  }
  return cases;
}

// The shim set to cut the write short and raise the signal inside it.
std::map<std::string, std::string> ShimFor(const WriteCase& w, Delivery d) {
  std::map<std::string, std::string> env = {
      {"LD_PRELOAD", LibraryPath},
      {SettingVariable,
       Setting({{w.op, (w.part > 0 ? "part=" + std::to_string(w.part) + "+" : "") + SignalName(d),
                 w.nth}})},
  };
  if (!w.file.empty()) env[FileVariable] = w.file;
  env["ASAN_OPTIONS"] = ChildAsanOptions();
  return env;
}

class SignalsInWrites : public testing::TestWithParam<WriteSignalCase> {};

TEST_P(SignalsInWrites, TheFileIsWholeAndTheEndAsAgreed) {
  const WriteCase& w = *GetParam().write;
  const Delivery d = GetParam().delivery;
  const TourStop& stop = TourStopNamed(w.stop);
  const bool stops = d == Delivery::SigtstpSigcont;
  const std::map<std::string, std::string> old_files = TourFileBytes(stop.files);
  const std::map<std::string, std::string> new_files = UninterruptedFiles(stop, w.keys + w.finish);
  if (HasFatalFailure()) return;

  TourRun run;
  Start(run, stop, stops, ShimFor(w, d));
  if (HasFatalFailure()) return;
  PtySession& s = run.s();
  const std::size_t sent = s.Raw().size();
  s.Send(w.keys);
  ++g_delivered;
  if (stops) {
    // Stopped, and what it wrote before the stop (up to the cursor shape it gives back) read.
    ASSERT_TRUE(WaitUntil(
        s,
        [&] {
          return ProcessState(run.pid) == 'T' &&
                 s.Raw().find("\x1b[0 q", sent) != std::string::npos;
        },
        "stopped in the write"));
    CheckStoppedThenContinue(run);
    if (HasFatalFailure()) return;
    s.Send(w.finish);
    ExpectEnd(run, NormalEnd(stop));
    EXPECT_EQ(DirectoryBytes(run.dir), new_files) << "the run goes on as if never stopped";
    return;
  }
  const ProcessStatus want = ExpectedEnd(stop.program, d, NormalEnd(stop));
  ExpectEnd(run, want);
  EXPECT_TRUE(FilesWhole(old_files, new_files, DirectoryBytes(run.dir)));
}

INSTANTIATE_TEST_SUITE_P(EveryWrite, SignalsInWrites, testing::ValuesIn(WriteSignalCases()),
                         [](const auto& info) {
                           return info.param.write->name + DeliveryName(info.param.delivery);
                         });

// --- A break that comes before a key wait. ---

// The system call `pid` is blocked in, -1 when it runs or cannot be read.
long BlockedIn(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return file >> number ? number : -1;
}

// The key wait after a fatal report throws away the keys typed before it, and SIGINT is the
// break key: one raised while the write fails (before the report and its pause) does not end
// the wait, which still needs a key.
TEST(BreakBeforeTheKeyWait, DoesNotEndTheWait) {
  const TourStop& stop = TourStopNamed("ListMakerWarning");
  TourRun run;
  Start(run, stop, false,
        {{"LD_PRELOAD", LibraryPath},
         {SettingVariable, Setting({{Op::Pwrite, "ENOSPC+SIGINT", 1}})},
         {"ASAN_OPTIONS", AsanOptions}});
  if (HasFatalFailure()) return;
  PtySession& s = run.s();
  s.Send("y\r");
  ++g_delivered;
  ASSERT_TRUE(WaitUntil(
      s,
      [&] {
        const long call = BlockedIn(run.pid);
        return s.Contains(HitAnyKey) && (call == SYS_poll || call == SYS_ppoll);
      },
      "the key wait waiting for a key"));
  EXPECT_EQ(FatalReportOnScreen(s), "Disk full");
  EXPECT_EQ(PressKeysUntilExit(s), ProcessStatus::Exited(61)) << s.ScreenDump();
  EXPECT_TRUE(TerminalGivenBack(s));
}

}  // namespace
}  // namespace testkit
