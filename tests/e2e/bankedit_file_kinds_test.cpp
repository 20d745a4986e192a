// bankedit's list maker on a real terminal against the kinds of QUESTION.DAT and of file system
// that the question file must tell apart: a socket or a FIFO in its place, a write-protected
// disk, and an ending signal that arrives while a record is being written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/bankedit_e2e.h"

namespace testkit {
namespace {

void MakeFifo(const std::filesystem::path& path) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
}

using BankeditFileKindsTest = BankeditTest;

TEST_F(BankeditFileKindsTest, ASocketOrFifoIsRefusedAtOnceAsAPathAccessError) {
  struct Case {
    const char* name;
    void (*make)(const std::filesystem::path&);
    bool read_write_refused;  // the first open would meet EACCES
  };
  // Opened, a socket fails with ENXIO; so does a FIFO with no reader once the read-write open
  // is refused and the write-only one is tried. Neither may be reported as a missing device.
  const Case cases[] = {
      {"socket", MakeSocket, false},
      {"socket, read-write refused", MakeSocket, true},
      {"fifo, read-write refused", MakeFifo, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(QuestionFile());
    c.make(QuestionFile());
    const ChildSpec child = c.read_write_refused ? FaultySpec({{Op::Open, "EACCES", 1}}) : Spec();
    PtySession s(child);
    ASSERT_TRUE(ConfirmListMaker(s));
    ExpectListMakerReport(s, "Path/File access error", 75, ListMakerFile);
    const auto kind = std::filesystem::symlink_status(QuestionFile()).type();
    EXPECT_TRUE(kind == std::filesystem::file_type::socket ||
                kind == std::filesystem::file_type::fifo)
        << "QUESTION.DAT was replaced";
  }
}

TEST_F(BankeditFileKindsTest, AWriteProtectedDiskIsPermissionDeniedAtTheFirstWrite) {
  // The read-write and write-only opens meet a read-only file system; the read-only open
  // works, and the list maker's first write is refused.
  const std::vector<std::vector<Fault>> cases = {
      {{Op::Open, "EROFS", 1}, {Op::Open, "EROFS", 2}},
      {{Op::Open, "EROFS", 1}, {Op::Open, "EACCES", 2}},
  };
  const std::string old = Record(7, "kept", ' ') + Record(8, "kept too", ' ');
  for (const std::vector<Fault>& faults : cases) {
    SCOPED_TRACE(faults[1].effect);
    dir_.Write("QUESTION.DAT", old);
    PtySession s(FaultySpec(faults));
    ASSERT_TRUE(ConfirmListMaker(s));
    ExpectListMakerReport(s, "Permission denied", 70, ListMakerFile);
    EXPECT_TRUE(FileBytes() == old);
  }
}

TEST_F(BankeditFileKindsTest, AnEndingSignalInsideTheListsWriteLetsTheWriteFinish) {
  // The list maker's one write moves 100 bytes of the fifth record, then the signal arrives in
  // the middle of the call; the rest of the write, all 501 records, still goes out before the
  // program ends by the signal. A new bank is written (not at an offset) to its new file.
  struct Case {
    const char* signal_name;
    int status;
    bool existing;  // a file of 501 other records is there before
  };
  const Case cases[] = {
      {"SIGTERM", 128 + SIGTERM, false},
      {"SIGTERM", 128 + SIGTERM, true},
      {"SIGHUP", 128 + SIGHUP, false},
  };
  std::string existing;
  for (int n = 1; n <= 501; ++n) {
    existing += Record(static_cast<std::int16_t>(2000 + n), "question " + std::to_string(n), '.',
                       "choice", "B");
  }
  const std::string cut = std::to_string(4 * RecordSize + 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.signal_name << (c.existing ? ", existing file" : ""));
    std::filesystem::remove(QuestionFile());
    if (c.existing) dir_.Write("QUESTION.DAT", existing);
    const Op write = c.existing ? Op::Pwrite : Op::Write;
    PtySession s(FaultySpec({{write, "part=" + cut + "+" + c.signal_name, 1}}));
    ASSERT_TRUE(ConfirmListMaker(s));
    ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(c.status));
    EXPECT_TRUE(SameModes(s.InitialModes(), s.Modes()));
    EXPECT_TRUE(s.Cursor().visible);

    const std::string now = FileBytes();
    std::string expected;
    if (c.existing) {
      expected = existing;
      for (std::size_t n = 1; n <= 501; ++n) {
        expected.replace((n - 1) * RecordSize + 2, 60, std::string(60, ' '));
        expected[(n - 1) * RecordSize] = static_cast<char>(n & 0xFF);
        expected[(n - 1) * RecordSize + 1] = static_cast<char>(n >> 8);
      }
    } else {
      for (int n = 1; n <= 501; ++n) expected += BlankRecord(n);
    }
    ASSERT_EQ(now.size() % RecordSize, 0u) << now.size() << " bytes: a torn record";
    EXPECT_EQ(now.size(), expected.size());
    EXPECT_TRUE(now == expected) << "all 501 records written whole";
  }
}

}  // namespace
}  // namespace testkit
