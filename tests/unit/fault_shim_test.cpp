// The fault shim, preloaded into a copy of this test binary that runs one session on the
// question file through the real file calls.
#include "tests/support/fault_shim.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bankedit/errors/errors.h"
#include "bankedit/questions/question_file.h"
#include "common/file_system.h"
#include "tests/support/headless_run.h"
#include "tests/support/temp_dir.h"

namespace {

using bankedit::QuestionRecord;

constexpr const char* ProbeVariable = "FAULT_SHIM_PROBE";

QuestionRecord Probe() {
  QuestionRecord record;
  for (std::size_t i = 0; i < bankedit::RecordSize; ++i) record.bytes()[i] = (i % 250) + 1;
  return record;
}

// Started with FAULT_SHIM_PROBE set to a file name, this binary opens that file in its working
// directory, writes record 2, reads it back and closes the file, then prints "ok" or the step that
// failed with its error number, and ends before any test runs.
const bool IsProbe = [] {
  const char* name = std::getenv(ProbeVariable);
  if (name == nullptr) return false;
  bankedit::QuestionFile file(common::PosixFileSystem(), name);
  const char* step = "open";
  try {
    file.Open();
    step = "write";
    file.Write(2, Probe());
    step = "read";
    QuestionRecord back;
    file.Read(2, back);
    step = "close";
    file.Close();
    std::printf(back == Probe() ? "ok" : "read back differs");
  } catch (const bankedit::FatalErrorRaised& raised) {
    std::printf("%s %d", step, static_cast<int>(raised.code));
  }
  std::fflush(stdout);
  std::_Exit(0);
}();

TEST(FaultShimTest, SettingStringListsEachFault) {
  using testkit::Op;
  EXPECT_EQ(testkit::Setting({{Op::Open, "EACCES", 1}, {Op::Open, "EACCES", 2}}),
            "open:EACCES:1,open:EACCES:2");
  EXPECT_EQ(testkit::Setting({{Op::Pwrite, "short=100"}}), "pwrite:short=100:1");
  EXPECT_EQ(testkit::Setting({{Op::Ftruncate, "EIO", 3}, {Op::Close, "5", 1}}),
            "ftruncate:EIO:3,close:5:1");
  EXPECT_EQ(testkit::Setting({{Op::Pwrite, "part=100+SIGTERM", 5}, {Op::Close, "SIGHUP"}}),
            "pwrite:part=100+SIGTERM:5,close:SIGHUP:1");
}

TEST(FaultShimTest, InjectsTheConfiguredFaultsIntoARealProgram) {
  struct Case {
    const char* setting;
    const char* output;
    std::size_t size;  // of the file afterwards; it starts with one record
    const char* name = "QUESTION.DAT";
    testkit::ProcessStatus status = testkit::ProcessStatus::Exited(0);
  };
  const auto Terminated = testkit::ProcessStatus::Signaled(SIGTERM);
  const Case cases[] = {
      {"", "ok", 606},
      {"open:EACCES:1,open:EACCES:2", "write 75", 303},  // opened read-only
      {"open:EAGAIN:1,open:EAGAIN:2,open:EAGAIN:3", "open 70", 303},
      {"open:5:1", "open 57", 303},  // an errno by number: EIO
      {"pwrite:ENOSPC:1", "write 61", 303},
      {"pwrite:short=100:1", "write 61", 303},  // part written, then the disk is full
      {"pwrite:short=100:1,ftruncate:EIO:1", "write 61", 403},
      {"pwrite:EIO:1", "write 25", 303},
      {"pread:EIO:1", "read 57", 606},
      {"pread:short=10:1", "ok", 606},
      {"close:EIO:1", "close 25", 606},
      {"pwrite:EIO:1,open:EACCES:1", "ok", 606, "OTHER.DAT"},  // other files are left alone
      // A transfer cut short with nothing after it: the write goes on and the record is whole.
      {"pwrite:part=100:1", "ok", 606},
      {"pread:part=7:1", "ok", 606},
      // The signal comes inside the call, after its effect (the probe leaves SIGTERM as it is): the
      // record write holds it back, so the write goes on past the part and the record is whole.
      {"pwrite:part=100+SIGTERM:1", "", 606, "QUESTION.DAT", Terminated},
      {"pwrite:EIO+SIGTERM:1", "", 303, "QUESTION.DAT", Terminated},
      {"pwrite:SIGTERM:1", "", 606, "QUESTION.DAT", Terminated},
      {"close:SIGTERM:1", "", 606, "QUESTION.DAT", Terminated},
      {"pwrite:SIGTERM:1", "ok", 606, "OTHER.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    testkit::TempDir dir;
    dir.Write(c.name, std::string(bankedit::RecordSize, 'x'));
    testkit::ChildSpec child;
    child.argv = {std::filesystem::read_symlink("/proc/self/exe").string()};
    child.cwd = dir.str();
    child.env = {{"LD_PRELOAD", testkit::LibraryPath},
                 {testkit::SettingVariable, c.setting},
                 {"ASAN_OPTIONS", testkit::AsanOptions},
                 {ProbeVariable, c.name}};
    const testkit::HeadlessResult result = testkit::HeadlessRun(child);
    ASSERT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.out, c.output) << result.err;
    EXPECT_EQ(dir.Read(c.name).size(), c.size);
  }
}

TEST(FaultShimTest, AMalformedSettingStopsTheProgram) {
  for (const char* setting :
       {"open:EACCES", "seek:EIO:1", "open:ENOSUCH:1", "close:short=3:1", "pwrite:EIO:0",
        "open:part=3:1", "pwrite:part=:1", "pwrite:EIO+:1", "pwrite:EIO+SIGNONE:1",
        "pwrite:SIGTERM+EIO:1", "pwrite:EIO+SIGTERM+SIGHUP:1", "pwrite:+SIGTERM:1"}) {
    testkit::TempDir dir;
    testkit::ChildSpec child;
    child.argv = {std::filesystem::read_symlink("/proc/self/exe").string()};
    child.cwd = dir.str();
    child.env = {{"LD_PRELOAD", testkit::LibraryPath},
                 {testkit::SettingVariable, setting},
                 {"ASAN_OPTIONS", testkit::AsanOptions},
                 {ProbeVariable, "QUESTION.DAT"}};
    const testkit::HeadlessResult result = testkit::HeadlessRun(child);
    EXPECT_EQ(result.status, testkit::ProcessStatus::Exited(127)) << setting;
    EXPECT_NE(result.err.find("bad ZANDORO_FAULT item"), std::string::npos) << setting;
  }
}

}  // namespace
