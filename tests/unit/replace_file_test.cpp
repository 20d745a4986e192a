// The one way both programs replace a file: through links to the target, the target checked
// writable first, every failing step leaving the old file and nothing beside it, the directory
// synced after the rename, the ending signals held throughout.
#include "common/replace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace {

using common::FileReplacement;
using common::ReplaceFile;
using common::ReplaceStep;
using testkit::Call;
using testkit::FaultyFileSystem;
using testkit::InTempDir;

namespace fs = std::filesystem;

const std::string Old = "old bytes\r\n";
const std::string New = "the new file, whole\r\n";

// Every name in `dir`, hidden ones (a new file left beside the target) included.
std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

bool EndingSignalsBlocked() {
  sigset_t now;
  sigprocmask(SIG_SETMASK, nullptr, &now);
  return sigismember(&now, SIGTERM) == 1 && sigismember(&now, SIGHUP) == 1 &&
         sigismember(&now, SIGINT) == 1 && sigismember(&now, SIGRTMIN) == 1;
}

TEST(ReplaceFile, PutsTheNewFileInPlaceWithTheOldPermissions) {
  const InTempDir here;
  here.dir().Write("file", Old);
  ASSERT_EQ(chmod("file", 0640), 0);
  FaultyFileSystem files;
  ASSERT_FALSE(ReplaceFile(files, "file", New));
  EXPECT_EQ(here.dir().Read("file"), New);
  EXPECT_EQ(fs::status("file").permissions(), fs::perms(0640));
  EXPECT_EQ(Names(here.dir().path()), std::set<std::string>{"file"});
  EXPECT_TRUE(files.open_fds().empty());
}

// A shared game directory often links its files from elsewhere: the file the link names is
// replaced, the new file is made beside it, and the link stays a link.
TEST(ReplaceFile, ThroughSymbolicLinksReplacesTheTargetAndKeepsTheLinks) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link name, its text
    std::string target;                                      // the file replaced
    std::set<std::string> shared;                            // what the target's folder holds
  };
  const Case cases[] = {
      {"a relative link", {{"file", "shared/file"}}, "shared/file", {"file"}},
      {"a link from a folder", {{"game/file", "../shared/file"}}, "shared/file", {"file"}},
      {"a chain of links",
       {{"file", "one"}, {"one", "shared/two"}, {"shared/two", "file"}},
       "shared/file",
       {"file", "two"}},
      {"an absolute link", {{"file", "@/shared/file"}}, "shared/file", {"file"}},
      {"a link to nothing yet", {{"file", "shared/new"}}, "shared/new", {"new"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InTempDir here;
    fs::create_directories("shared");
    fs::create_directories("game");
    if (c.target != "shared/new") here.dir().Write(c.target, Old);
    std::string link_path;
    for (const auto& [link, text] : c.links) {
      const std::string resolved =
          text.starts_with('@') ? (here.dir().path() / text.substr(2)).string() : text;
      fs::create_symlink(resolved, link);
      if (link_path.empty()) link_path = link;
    }
    FaultyFileSystem files;
    const common::ReplaceResult failed = ReplaceFile(files, link_path, New);
    ASSERT_FALSE(failed) << failed->err;
    EXPECT_EQ(here.dir().Read(c.target), New);
    for (const auto& [link, text] : c.links) {
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << link;
    }
    EXPECT_EQ(Names("shared"), c.shared);  // no new file left beside the target
    for (const fs::path dir : {".", "game"}) {
      for (const std::string& name : Names(dir)) EXPECT_NE(name[0], '.') << dir / name;
    }
  }
}

TEST(ReplaceFile, NamesThatCannotBeFollowedOrAreNoRegularFileAreRefusedUntouched) {
  const InTempDir here;
  fs::create_symlink("loop", "loop");
  fs::create_directory("folder");
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  fs::create_symlink("folder", "to_folder");
  struct Case {
    const char* name;
    int err;  // 0: no regular file
  };
  for (const Case& c : {Case{"loop", ELOOP}, Case{"folder", 0}, Case{"fifo", 0},
                        Case{"to_folder", 0}, Case{"/dev/null", 0}}) {
    SCOPED_TRACE(c.name);
    FaultyFileSystem files;
    const common::ReplaceResult failed = ReplaceFile(files, c.name, New);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->step, ReplaceStep::Examine);
    EXPECT_EQ(failed->err, c.err);
    EXPECT_EQ(failed->not_regular(), c.err == 0);
    EXPECT_EQ(failed->file, c.name);
    EXPECT_EQ(files.Calls(Call::Open), 0) << "nothing opened, so nothing waited on";
  }
  EXPECT_EQ(Names("."), (std::set<std::string>{"loop", "folder", "fifo", "to_folder"}));
}

// A file the user could not write in place is not replaced either: the open for writing that
// refuses (a read-only mode, an immutable file, a read-only mount) stops the replacement before
// anything is made. Its own read-only mark refuses it where asked, also for root.
TEST(ReplaceFile, AnExistingFileThatRefusesWritingIsNotReplaced) {
  for (const int err : {EACCES, EPERM, EROFS, ETXTBSY}) {
    SCOPED_TRACE(strerror(err));
    const InTempDir here;
    here.dir().Write("file", Old);
    FaultyFileSystem files;
    files.FailAt(Call::Open, 1, err);
    const common::ReplaceResult failed = ReplaceFile(files, "file", New);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->step, ReplaceStep::Examine);
    EXPECT_EQ(failed->err, err);
    EXPECT_EQ(failed->file, "file");
    EXPECT_EQ(files.Calls(Call::Open), 1) << "no new file made";
    EXPECT_EQ(here.dir().Read("file"), Old);
  }
  const InTempDir here;
  here.dir().Write("file", Old);
  ASSERT_EQ(chmod("file", 0444), 0);
  FaultyFileSystem files;
  const common::ReplaceResult marked =
      ReplaceFile(files, "file", New, {.refuse_marked_read_only = true});
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->step, ReplaceStep::Examine);
  EXPECT_EQ(marked->err, EACCES);
  EXPECT_EQ(here.dir().Read("file"), Old);
  if (geteuid() == 0) {  // root may write it in place, so it may be replaced without the rule
    EXPECT_FALSE(ReplaceFile(files, "file", New));
    EXPECT_EQ(here.dir().Read("file"), New);
  }
}

TEST(ReplaceFile, EveryFailingStepLeavesTheOldFileAndNothingBesideIt) {
  struct Case {
    const char* name;
    Call call;
    int nth;
    int err;  // 0: the call moves no byte
    ReplaceStep step;
    int reported;
    std::string file;
  };
  // Calls: Open 1 looks at the old file, Open 2 makes the new one; Close 1 is the look's.
  const Case cases[] = {
      {"following the name", Call::Lstat, 1, EIO, ReplaceStep::Examine, EIO, "sub/file"},
      {"looking at it", Call::Stat, 1, EACCES, ReplaceStep::Examine, EACCES, "sub/file"},
      {"its descriptor", Call::Fstat, 1, EIO, ReplaceStep::Examine, EIO, "sub/file"},
      {"the directory refusing", Call::Open, 2, EACCES, ReplaceStep::Create, EACCES, "sub"},
      {"no room for a name", Call::Open, 2, ENOSPC, ReplaceStep::Create, ENOSPC, "sub"},
      {"its permission bits", Call::Fchmod, 1, EPERM, ReplaceStep::Create, EPERM, "sub/file"},
      {"a write", Call::Write, 1, EIO, ReplaceStep::Write, EIO, "sub/file"},
      {"a write storing nothing", Call::Write, 1, 0, ReplaceStep::Write, ENOSPC, "sub/file"},
      {"the sync", Call::Fsync, 1, EIO, ReplaceStep::Sync, EIO, "sub/file"},
      {"the close", Call::Close, 2, EIO, ReplaceStep::Close, EIO, "sub/file"},
      {"the rename", Call::Rename, 1, EXDEV, ReplaceStep::Rename, EXDEV, "sub/file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InTempDir here;
    fs::create_directory("sub");
    here.dir().Write("sub/file", Old);
    FaultyFileSystem files;
    if (c.err == 0) {
      files.ShortAt(c.call, c.nth, 0);
    } else {
      files.FailAt(c.call, c.nth, c.err);
    }
    const common::ReplaceResult failed = ReplaceFile(files, "sub/file", New);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->step, c.step);
    EXPECT_EQ(failed->err, c.reported);
    EXPECT_EQ(failed->file, c.file);
    EXPECT_EQ(here.dir().Read("sub/file"), Old);
    EXPECT_EQ(Names("sub"), std::set<std::string>{"file"});
    EXPECT_TRUE(files.open_fds().empty());
    EXPECT_FALSE(EndingSignalsBlocked());
  }
}

TEST(ReplaceFile, AWriteStoringPartIsGoneOnOrAFullDiskByTheOneWriteRule) {
  const InTempDir here;
  here.dir().Write("file", Old);
  {
    FaultyFileSystem files;
    files.ShortAt(Call::Write, 1, 5);
    ASSERT_FALSE(ReplaceFile(files, "file", New));
    EXPECT_EQ(here.dir().Read("file"), New);
    EXPECT_EQ(files.write_sizes(), (std::vector<std::size_t>{New.size(), New.size() - 5}));
  }
  FaultyFileSystem files;
  files.ShortAt(Call::Write, 1, 5);
  FileReplacement replacement(files);
  ASSERT_FALSE(replacement.Begin("file"));
  const common::ReplaceResult failed = replacement.WriteOnce(Old + Old);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->step, ReplaceStep::Write);
  EXPECT_EQ(failed->err, ENOSPC);
  EXPECT_EQ(here.dir().Read("file"), New);
  EXPECT_EQ(Names("."), std::set<std::string>{"file"});
}

// The rename is on the disk only once its directory is: the directory is opened and synced after
// it. A failure there is reported, naming the directory (the new file is in place by then); a
// file system that cannot sync a directory has nothing to report.
TEST(ReplaceFile, TheDirectoryIsSyncedAfterTheRename) {
  const InTempDir here;
  fs::create_directory("sub");
  here.dir().Write("sub/file", Old);
  FaultyFileSystem files;
  ASSERT_FALSE(ReplaceFile(files, "sub/file", New));
  const std::vector<Call>& calls = files.sequence();
  const auto rename = std::find(calls.begin(), calls.end(), Call::Rename);
  ASSERT_NE(rename, calls.end());
  EXPECT_EQ(std::vector<Call>(rename, calls.end()),
            (std::vector<Call>{Call::Rename, Call::Open, Call::Fsync, Call::Close}));
  ASSERT_EQ(files.opens().size(), 3u);
  EXPECT_TRUE(files.opens().back().first & O_DIRECTORY);
  EXPECT_TRUE(files.open_fds().empty());

  struct Case {
    Call call;
    int nth;
    int err;
    bool reported;
  };
  for (const Case& c : {Case{Call::Open, 3, EACCES, true}, Case{Call::Fsync, 2, EIO, true},
                        Case{Call::Fsync, 2, EINVAL, false}}) {
    SCOPED_TRACE(strerror(c.err));
    here.dir().Write("sub/file", Old);
    FaultyFileSystem failing;
    failing.FailAt(c.call, c.nth, c.err);
    const common::ReplaceResult failed = ReplaceFile(failing, "sub/file", New);
    EXPECT_EQ(failed.has_value(), c.reported);
    if (failed) {
      EXPECT_EQ(failed->step, ReplaceStep::Sync);
      EXPECT_EQ(failed->err, c.err);
      EXPECT_EQ(failed->file, "sub");
    }
    EXPECT_EQ(here.dir().Read("sub/file"), New);
    EXPECT_EQ(Names("sub"), std::set<std::string>{"file"});
    EXPECT_TRUE(failing.open_fds().empty());
  }
}

TEST(ReplaceFile, ANewFileGetsOrdinaryAttributesAndTheDirectoryIsNamedForABareName) {
  const InTempDir here;
  const mode_t old_mask = umask(027);
  FaultyFileSystem files;
  EXPECT_FALSE(ReplaceFile(files, "file", New));
  umask(old_mask);
  EXPECT_EQ(fs::status("file").permissions(), fs::perms(0640));
  EXPECT_EQ(files.Calls(Call::Fchmod), 0);
  EXPECT_EQ(files.Calls(Call::Fchown), 0);

  FaultyFileSystem refusing;
  refusing.FailAt(Call::Open, 2, EACCES);
  const common::ReplaceResult failed = ReplaceFile(refusing, "file", Old);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->file, ".");
  EXPECT_EQ(common::DirectoryName("/file"), "/");
}

TEST(ReplaceFile, EndingSignalsWaitWhileAReplacementIsUnderWay) {
  const InTempDir here;
  FaultyFileSystem files;
  {
    FileReplacement replacement(files);
    EXPECT_FALSE(EndingSignalsBlocked());
    ASSERT_FALSE(replacement.Begin("file"));
    EXPECT_TRUE(EndingSignalsBlocked());
    ASSERT_FALSE(replacement.Write(New));
    EXPECT_TRUE(EndingSignalsBlocked());
    ASSERT_FALSE(replacement.Commit());
    EXPECT_FALSE(EndingSignalsBlocked());
    ASSERT_FALSE(replacement.Begin("file"));
    EXPECT_TRUE(EndingSignalsBlocked());
    EXPECT_FALSE(replacement.temporary_name().empty());
  }  // given up by its end
  EXPECT_FALSE(EndingSignalsBlocked());
  EXPECT_EQ(here.dir().Read("file"), New);
  EXPECT_EQ(Names("."), std::set<std::string>{"file"});
}

}  // namespace
