// Each command that writes a file killed with SIGKILL at random moments of its run, many times:
// after every kill each file it writes is wholly as it was or wholly as a clean run leaves it,
// never torn, and the directory holds nothing else but, in under a tenth of the kills, a whole
// copy of the new file under a hidden name (".NAME.XXXXXX": killed between its link and its
// rename), or the backup of a file rewritten in place (".NAME.XXXXXX~", the old contents whole),
// beside a file the kill may have cut short.
// The moment is a delay after the start (after the last key, for a dialogue on a terminal) drawn
// evenly up to the median length of three clean runs; a slower machine only moves the kills
// towards the start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/bankedit_e2e.h"
#include "tests/e2e/doorsetup_e2e.h"
#include "tests/e2e/fault_sweep.h"

namespace testkit {
namespace {

using Clock = std::chrono::steady_clock;
using Files = std::map<std::string, std::string>;  // name -> bytes

#if defined(__SANITIZE_ADDRESS__)
constexpr int Kills = 60;  // each run is slower under the sanitizer
#else
constexpr int Kills = 300;
#endif

// The banks and a CSV of the second, as --export writes it.
std::string OldBank() {
  return Records(501, Numbered);
}
std::string NewBank() {
  return Records(501, [](int n) {
    return Filled(static_cast<std::int16_t>(n),
                  {"NEW QUESTION " + std::to_string(n), "one", "two", "three", "four", "C"});
  });
}
const std::string& NewBankCsv() {
  static const std::string csv = [] {
    TempDir dir;
    TempDir scratch;
    dir.Write("QUESTION.DAT", NewBank());
    ChildSpec child = Bankedit(dir);
    child.argv.insert(child.argv.end(), {"--export", "bank.csv"});
    EXPECT_EQ(SpawnHeadless(child, "", scratch).status, ProcessStatus::Exited(0));
    return dir.Read("bank.csv");
  }();
  return csv;
}

enum class Program { Bankedit, Doorsetup };

struct Flow {
  const char* name;
  Program program;
  std::vector<std::string> args;
  std::string input;  // standard input (bankedit), or the keys typed (doorsetup, on a terminal)
  Files (*before)();
  std::vector<std::string> written;  // the files the run replaces or makes
  // QUESTION.DAT has a second hard link (in a folder of its own), so that it is rewritten in
  // place.
  bool second_link = false;
};

void PrintTo(const Flow& flow, std::ostream* os) {
  *os << flow.name;
}

std::string DoorsetupKeys() {
  std::string keys = "2\r";
  for (const std::string& answer : SampleAnswers) keys += answer + "\r";
  return keys;
}

const Flow Flows[] = {
    {"import",
     Program::Bankedit,
     {"--import", "new.csv"},
     "",
     [] {
       return Files{{"QUESTION.DAT", OldBank()}, {"new.csv", NewBankCsv()}};
     },
     {"QUESTION.DAT"}},
    {"replace",
     Program::Bankedit,
     {"--replace", "new.csv"},
     "",
     [] {
       return Files{{"QUESTION.DAT", OldBank()}, {"new.csv", NewBankCsv()}};
     },
     {"QUESTION.DAT"}},
    {"import_in_place",
     Program::Bankedit,
     {"--import", "new.csv"},
     "",
     [] {
       return Files{{"QUESTION.DAT", OldBank()}, {"new.csv", NewBankCsv()}};
     },
     {"QUESTION.DAT"},
     true},
    {"export",
     Program::Bankedit,
     {"--export", "out.csv"},
     "",
     [] {
       return Files{{"QUESTION.DAT", NewBank()}, {"out.csv", "an older export\r\n"}};
     },
     {"out.csv"}},
    {"list_maker_new_bank",
     Program::Bankedit,
     {},
     "2\ry\r",
     [] { return Files{}; },
     {"QUESTION.DAT"}},
    {"doorsetup",
     Program::Doorsetup,
     {},
     DoorsetupKeys(),
     [] {
       return Files{{"board.txt", "OLDBOARD\r\n"}, {"Trivia.cfg", "old\r\nold\r\nold\r\n"}};
     },
     {"board.txt", "Trivia.cfg"}},
};

constexpr const char* SecondLink = "links/bank";

// One run of the flow in `dir`, killed `delay` after its start (never, when none): how long the
// run took to its end or its kill.
Clock::duration RunOnce(const Flow& flow, const TempDir& dir,
                        std::optional<std::chrono::microseconds> delay) {
  for (const auto& [name, bytes] : flow.before()) dir.Write(name, bytes);
  if (flow.second_link) {
    std::filesystem::create_directory(dir / "links");
    std::filesystem::create_hard_link(dir / "QUESTION.DAT", dir / SecondLink);
  }
  auto wait = [&](auto kill_it) {
    const Clock::time_point start = Clock::now();
    if (delay) {
      std::this_thread::sleep_for(*delay);
      kill_it();
    }
    return start;
  };
  if (flow.program == Program::Doorsetup) {
    ChildSpec child;
    child.argv = {DOORSETUP_PATH};
    child.cwd = dir.str();
    PtySession s(child);
    EXPECT_TRUE(WaitForRawMode(s));
    s.Send(flow.input);
    const Clock::time_point start = wait([&] { ::kill(s.pid(), SIGKILL); });
    const ProcessStatus status = s.WaitExit();
    if (!delay) {
      EXPECT_EQ(status, ProcessStatus::Exited(0));
    }
    return Clock::now() - start;
  }
  TempDir scratch;
  ChildSpec child = Bankedit(dir);
  child.argv.insert(child.argv.end(), flow.args.begin(), flow.args.end());
  std::string failure;
  const pid_t pid = StartHeadless(child, flow.input, scratch, failure);
  EXPECT_GE(pid, 0) << failure;
  if (pid < 0) return {};
  const Clock::time_point start = wait([&] { ::kill(pid, SIGKILL); });
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (!delay) {
    EXPECT_EQ(ProcessStatus::FromWait(wstatus), ProcessStatus::Exited(0));
  }
  return Clock::now() - start;
}

// The regular files of `dir` (the second link's folder aside), by name.
Files Contents(const TempDir& dir) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    files[name] = dir.Read(name);
  }
  return files;
}

// Whether `name` is a hidden name beside `file`: "." file "." six characters, then `suffix`.
bool HiddenBeside(const std::string& name, const std::string& file, const std::string& suffix) {
  const std::string prefix = "." + file + ".";
  return name.size() == prefix.size() + 6 + suffix.size() && name.starts_with(prefix) &&
         name.ends_with(suffix);
}

// What one killed run left, against the old files and a clean run's.
struct KillVerdict {
  bool copy = false;    // a whole new copy under a hidden name
  bool backup = false;  // a backup of a file rewritten in place
  std::string problems;
};

KillVerdict Judge(const Flow& flow, const Files& old, const Files& clean, const Files& now,
                  const std::optional<std::string>& second_link) {
  KillVerdict verdict;
  auto state = [](const Files& files, const std::string& name) {
    const auto found = files.find(name);
    return found == files.end() ? std::optional<std::string>() : found->second;
  };
  for (const auto& [name, bytes] : now) {
    const bool written =
        std::find(flow.written.begin(), flow.written.end(), name) != flow.written.end();
    if (written || old.contains(name)) continue;
    bool known = false;
    for (const std::string& file : flow.written) {
      if (HiddenBeside(name, file, "") && state(clean, file) == bytes) {
        known = verdict.copy = true;
      } else if (HiddenBeside(name, file, "~") && state(old, file) == bytes) {
        known = verdict.backup = true;
      }
    }
    if (!known)
      verdict.problems += "left " + name + " (" + std::to_string(bytes.size()) + " bytes); ";
  }
  for (const auto& [name, bytes] : old) {
    const bool written =
        std::find(flow.written.begin(), flow.written.end(), name) != flow.written.end();
    if (!written && state(now, name) != bytes) verdict.problems += name + " changed; ";
  }
  for (const std::string& file : flow.written) {
    const std::optional<std::string> is = state(now, file);
    if (is == state(old, file) || is == state(clean, file)) continue;
    // A file rewritten in place may be cut short while its backup holds it whole.
    if (verdict.backup) continue;
    verdict.problems +=
        file + " torn (" + (is ? std::to_string(is->size()) : "missing") + " bytes); ";
  }
  if (flow.second_link && second_link != state(now, "QUESTION.DAT")) {
    verdict.problems += "the second link no longer the bank; ";
  }
  return verdict;
}

class KillSweep : public testing::TestWithParam<Flow> {};

TEST_P(KillSweep, AKillAtAnyMomentLeavesTheOldFileOrTheNew) {
  const Flow& flow = GetParam();
  const Files old = flow.before();
  Files clean;
  std::vector<Clock::duration> lengths;
  for (int i = 0; i < 3; ++i) {
    TempDir dir;
    lengths.push_back(RunOnce(flow, dir, std::nullopt));
    clean = Contents(dir);
  }
  ASSERT_NE(clean, old) << "the flow changes nothing";
  std::sort(lengths.begin(), lengths.end());
  const auto length = std::chrono::duration_cast<std::chrono::microseconds>(lengths[1]);

  std::mutex lock;
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> delays(1, std::max<long>(1, length.count()));
  std::vector<KillVerdict> verdicts(Kills);
  std::vector<long> used(Kills);
  RunEach(Kills, [&](std::size_t i) {
    {
      const std::lock_guard<std::mutex> held(lock);
      used[i] = delays(random);
    }
    TempDir dir;
    RunOnce(flow, dir, std::chrono::microseconds(used[i]));
    std::optional<std::string> linked;
    if (flow.second_link) linked = dir.Read(SecondLink);
    verdicts[i] = Judge(flow, old, clean, Contents(dir), linked);
  });
  int copies = 0;
  int backups = 0;
  int failing = 0;
  for (int i = 0; i < Kills; ++i) {
    copies += verdicts[i].copy;
    backups += verdicts[i].backup;
    if (!verdicts[i].problems.empty() && ++failing <= 20) {
      ADD_FAILURE() << "killed after " << used[i] << " us: " << verdicts[i].problems;
    }
  }
  std::cout << "kill sweep (" << flow.name << "): " << Kills << " kills within " << length.count()
            << " us, " << failing << " damaged, " << copies << " hidden copies, " << backups
            << " backups\n";
  EXPECT_EQ(failing, 0);
  EXPECT_LT(copies * 10, Kills) << "hidden copies left";
}

INSTANTIATE_TEST_SUITE_P(Flows, KillSweep, testing::ValuesIn(Flows),
                         [](const testing::TestParamInfo<Flow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace testkit
