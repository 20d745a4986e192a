// common::LockWithin through the fault double: an interrupted try is made again, another
// program's lock is waited for up to the bound, then the lock is busy; any other failure at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "common/file_system.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace testkit {
namespace {

TEST(LockWithinTest, TriesAgainWhileBusyOrInterruptedUpToTheBound) {
  struct Case {
    const char* name;
    // Tries not listed here meet no scripted failure, so an empty list means the first one is
    // granted.
    std::vector<std::pair<int, int>> failures;  // the nth try, its errno
    int result;
    int tries;  // made in all
  };
  const Case cases[] = {
      {"granted at once", {}, 0, 1},
      {"interrupted, then granted", {{1, EINTR}}, 0, 2},
      {"busy twice, then granted", {{1, EWOULDBLOCK}, {2, EWOULDBLOCK}}, 0, 3},
      {"busy to the bound",
       {{1, EWOULDBLOCK}, {2, EWOULDBLOCK}, {3, EWOULDBLOCK}},
       -EWOULDBLOCK,
       3},
      {"no lock left", {{1, ENOLCK}}, -ENOLCK, 1},
      {"busy, then failing", {{1, EWOULDBLOCK}, {2, EIO}}, -EIO, 2},
  };
  const TempDir dir;
  dir.Write("file", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new double for each case starts the count of tries afresh, which both the nth failure and
    // the total below rely on.
    FaultyFileSystem fs;
    for (const auto& [nth, err] : c.failures) fs.FailAt(Call::Flock, nth, err);
    const int fd = fs.Open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // The bound counts the first try too: three busy answers use it up and give -EWOULDBLOCK,
    // while EIO on the second try ends the call with the third unused.
    EXPECT_EQ(common::LockWithin(fs, fd, LOCK_EX, {.tries = 3, .pause_ns = 0}), c.result);
    EXPECT_EQ(fs.Calls(Call::Flock), c.tries);
    // Without LOCK_NB a try would block in the kernel and the bound could not hold.
    for (const int operation : fs.flock_operations()) EXPECT_EQ(operation, LOCK_EX | LOCK_NB);
    fs.Close(fd);
  }
}

TEST(LockWithinTest, AnotherOpenFilesLockIsMetAndOnceGivenBackTaken) {
  const TempDir dir;
  dir.Write("file", "");
  const int holder = ::open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_SH), 0);
  common::FileSystem& fs = common::PosixFileSystem();
  // A flock lock belongs to the open file description, so a second open of the same file conflicts
  // with the holder even within one process; a dup would share its lock.
  const int fd = ::open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(common::LockWithin(fs, fd, LOCK_SH, {.tries = 2, .pause_ns = 0}), 0) << "shared";
  ::flock(fd, LOCK_UN);
  EXPECT_EQ(common::LockWithin(fs, fd, LOCK_EX, {.tries = 2, .pause_ns = 0}), -EWOULDBLOCK);
  ::close(holder);
  // Closing the holder's only descriptor released its shared lock, so exclusive is now granted.
  EXPECT_EQ(common::LockWithin(fs, fd, LOCK_EX, {.tries = 2, .pause_ns = 0}), 0);
  ::close(fd);
}

}  // namespace
}  // namespace testkit
