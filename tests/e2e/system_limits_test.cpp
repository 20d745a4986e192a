// bankedit against the limits of the system it runs on, on the real binary: a standard output
// that fails once the bank is replaced, a file-size limit, too little memory. A status of 2
// always leaves the bank as it was, and nothing is left beside it; a bank replaced keeps the
// import's status whatever its report meets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/headless_run.h"
#include "tests/support/temp_dir.h"

namespace testkit {
namespace {

const std::string Header = "number,question,a,b,c,d,answer\r\n";
const std::string OldBank = Records(40, Numbered);  // 12,120 bytes; its CSV over 1 KiB

// Where the program's standard output goes.
enum class Output { Captured, FullDevice, PipeWithoutReader, FileInDir };

struct Ran {
  ProcessStatus status;
  std::string err;
};

// bankedit run in `dir` with `args`, `limits` set and standard output as `output` says
// (FileInDir: stdout.txt in `dir`).
Ran RunBankedit(const TempDir& dir, const std::vector<std::string>& args, Output output,
                const std::vector<ResourceLimit>& limits = {}) {
  ChildSpec child;
  child.argv = {BANKEDIT_PATH};
  child.argv.insert(child.argv.end(), args.begin(), args.end());
  child.cwd = dir.str();
  child.limits = limits;
  HeadlessOptions options;
  int pipe_ends[2] = {-1, -1};
  switch (output) {
    case Output::Captured:
      break;
    case Output::FullDevice:
      options.stdout_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
      break;
    case Output::PipeWithoutReader:
      if (pipe2(pipe_ends, O_CLOEXEC) == 0) {
        close(pipe_ends[0]);
        options.stdout_fd = pipe_ends[1];
      }
      break;
    case Output::FileInDir:
      options.stdout_fd = open((dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      break;
  }
  EXPECT_TRUE(output == Output::Captured || options.stdout_fd >= 0);
  const HeadlessResult r = HeadlessRun(child, options);
  if (options.stdout_fd >= 0) close(options.stdout_fd);
  return {r.status, r.err};
}

// The names in `dir`, to show that nothing was left beside the bank.
std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A row for record 400: the bank grows past any small file-size limit.
void WriteFiles(const TempDir& dir) {
  dir.Write("QUESTION.DAT", OldBank);
  dir.Write("good.csv", Header + "400,Four hundred?,a,b,c,d,A\r\n");
  dir.Write("warned.csv", Header + "400,Four hundred?,a,b,c,d,E\r\n");
}

// Once the bank is replaced, a report that standard output cannot take is named on standard
// error, after what a run with a working standard output says there (its warnings), and the
// status stays the import's: the bank is the one that run makes. Refused under --strict, the
// import writes nothing, whatever standard output is.
TEST(SystemLimitsTest, AReportThatCannotBeWrittenAfterTheBankIsReplacedKeepsTheStatus) {
  const std::string full = "bankedit: <stdout>: No space left on device\n";
  const std::string broken = "bankedit: <stdout>: Broken pipe\n";
  struct Case {
    std::vector<std::string> args;
    Output output;
    int status;
    std::string added;  // to standard error
    bool replaced;
  };
  const Case cases[] = {
      {{"--import", "good.csv"}, Output::FullDevice, 0, full, true},
      {{"--import", "good.csv"}, Output::PipeWithoutReader, 0, broken, true},
      {{"--replace", "good.csv"}, Output::FullDevice, 0, full, true},
      {{"--replace", "good.csv"}, Output::PipeWithoutReader, 0, broken, true},
      {{"--import", "warned.csv"}, Output::FullDevice, 0, full, true},
      {{"--replace", "warned.csv"}, Output::PipeWithoutReader, 0, broken, true},
      {{"--import", "warned.csv", "--strict"}, Output::FullDevice, 1, "", false},
      {{"--replace", "warned.csv", "--strict"}, Output::PipeWithoutReader, 1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) +
                 (c.output == Output::FullDevice ? " to a full device" : " to a closed pipe"));
    const TempDir working;
    WriteFiles(working);
    const Ran normal = RunBankedit(working, c.args, Output::Captured);
    ASSERT_EQ(normal.status, ProcessStatus::Exited(c.status)) << normal.err;
    const std::string made = working.Read("QUESTION.DAT");
    ASSERT_EQ(made != OldBank, c.replaced);

    const TempDir dir;
    WriteFiles(dir);
    const Ran r = RunBankedit(dir, c.args, c.output);
    EXPECT_EQ(r.status, ProcessStatus::Exited(c.status));
    EXPECT_EQ(r.err, normal.err + c.added);
    EXPECT_TRUE(dir.Read("QUESTION.DAT") == made);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"QUESTION.DAT", "good.csv", "warned.csv"}));
  }
}

// A file-size limit is a failed write like a full disk, never SIGXFSZ: the one trouble line,
// status 2, the bank and an exported file as they were, no new file left beside them.
TEST(SystemLimitsTest, AFileSizeLimitIsAFailedWriteThatKeepsTheOldFile) {
  struct Case {
    std::vector<std::string> args;
    Output output;
    std::string err;
  };
  const std::string too_large = ": File too large\n";
  const Case cases[] = {
      {{"--import", "good.csv"}, Output::Captured, "bankedit: QUESTION.DAT" + too_large},
      {{"--replace", "good.csv"}, Output::Captured, "bankedit: QUESTION.DAT" + too_large},
      {{"--export", "out.csv"}, Output::Captured, "bankedit: out.csv" + too_large},
      {{"--export", "-"}, Output::FileInDir, "bankedit: <stdout>" + too_large},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const TempDir dir;
    WriteFiles(dir);
    dir.Write("out.csv", "the old export\n");
    if (c.output == Output::FileInDir) dir.Write("stdout.txt", "");
    const std::vector<std::string> before = Names(dir);
    const Ran r = RunBankedit(dir, c.args, c.output, {{RLIMIT_FSIZE, 1024}});
    EXPECT_EQ(r.status, ProcessStatus::Exited(2));
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(dir.Read("QUESTION.DAT") == OldBank);
    EXPECT_EQ(dir.Read("out.csv"), "the old export\n");
    EXPECT_EQ(Names(dir), before);
  }
}

// A bank of 48 MiB (a sparse file, under the 64 MiB a bank may be) needs no more memory than a
// small one: only its first 501 records are held, the rest copied in pieces. Under an address
// space of 24 MiB every command does its work, and an import keeps what lies past record 501.
// Not under the address sanitizer, whose shadow memory alone is far more than the limit.
TEST(SystemLimitsTest, ALargeBankTakesNoMoreMemoryThanASmallOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit leaves the address sanitizer no room to start";
#endif
  constexpr std::uintmax_t BankBytes = std::uintmax_t{48} << 20;
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"--import", "good.csv"}, 0},
      {{"--replace", "good.csv"}, 0},
      {{"--export", "out.csv"}, 0},
      {{"--export", "-"}, 0},
      {{"--check"}, 1},  // records of zero bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const TempDir dir;
    WriteFiles(dir);
    {
      std::fstream bank(dir / "QUESTION.DAT", std::ios::in | std::ios::out | std::ios::binary);
      bank.seekp(static_cast<std::streamoff>(BankBytes - 4));
      bank << "tail";
    }
    const Ran r = RunBankedit(dir, c.args, Output::Captured, {{RLIMIT_AS, rlim_t{24} << 20}});
    EXPECT_EQ(r.status, ProcessStatus::Exited(c.status)) << r.err;
    EXPECT_EQ(std::filesystem::file_size(dir / "QUESTION.DAT"), BankBytes);
    std::ifstream bank(dir / "QUESTION.DAT", std::ios::binary);
    bank.seekg(static_cast<std::streamoff>(BankBytes - 4));
    std::string tail(4, '\0');
    bank.read(tail.data(), 4);
    EXPECT_EQ(tail, "tail");
    const bool written = c.args[0] == "--import" || c.args[0] == "--replace";
    bank.seekg(static_cast<std::streamoff>(399 * RecordSize + 2));
    std::string question(14, '\0');
    bank.read(question.data(), 14);
    EXPECT_EQ(question == "Four hundred? ", written) << question;
  }
}

// The editor under address-space limits from below what it needs to start to well above what the
// list maker needs (its one read of 501 records the largest allocation): every run that reaches
// the start menu either makes the list or ends with the "Out of memory" report and its status,
// never with another message or a signal; some runs do each. Not under the address sanitizer.
TEST(SystemLimitsTest, TheEditorOutOfMemoryEndsWithItsReport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit leaves the address sanitizer no room to start";
#endif
  int made = 0;
  int reported = 0;
  for (rlim_t limit = rlim_t{3} << 20; limit <= rlim_t{8} << 20; limit += 32 << 10) {
    SCOPED_TRACE("address space of " + std::to_string(limit >> 10) + " KiB");
    const TempDir dir;
    ChildSpec child = Bankedit(dir);
    child.limits = {{RLIMIT_AS, limit}};
    HeadlessOptions options;
    options.input = "2\ny\n";
    const HeadlessResult r = HeadlessRun(child, options);
    if (r.out.find(StartPrompt) == std::string::npos) continue;  // it never got going
    if (r.status == ProcessStatus::Exited(0)) {
      ++made;
      EXPECT_EQ(std::filesystem::file_size(dir / "QUESTION.DAT"), BlankListRecords * RecordSize);
      continue;
    }
    ++reported;
    EXPECT_EQ(r.status, ProcessStatus::Exited(7)) << r.err;
    const std::size_t last_line = r.out.rfind("\r\n", r.out.size() - 3);
    ASSERT_NE(last_line, std::string::npos) << r.out;
    EXPECT_EQ(FatalReportInText(r.out.substr(last_line)), "Out of memory");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_GT(made, 0);
  EXPECT_GT(reported, 0);
}

}  // namespace
}  // namespace testkit
