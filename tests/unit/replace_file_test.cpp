// The one way both programs replace a file: through links to the target, the target checked
// writable first, every failing step leaving the old file and nothing beside it, the directory
// synced after the rename, the ending signals held throughout.
#include "common/replace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

ino_t InodeOf(const char* name) {
  struct stat info {};
  return stat(name, &info) == 0 ? info.st_ino : 0;
}

std::string AttributeOf(const char* name, const char* attribute) {
  char value[64];
  const ssize_t size = getxattr(name, attribute, value, sizeof value);
  return size < 0 ? std::string() : std::string(value, static_cast<std::size_t>(size));
}

// A file carrying a user attribute; false where this file system keeps none.
bool FileWithAttribute(const testkit::TempDir& dir) {
  dir.Write("file", Old);
  return setxattr("file", "user.test", "kept", 4, 0) == 0;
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
      {"a write", Call::Write, 1, EIO, ReplaceStep::Write, EIO, "sub/file"},
      {"a write storing nothing", Call::Write, 1, 0, ReplaceStep::Write, ENOSPC, "sub/file"},
      {"the sync", Call::Fsync, 1, EIO, ReplaceStep::Sync, EIO, "sub/file"},
      {"the close", Call::Close, 2, EIO, ReplaceStep::Close, EIO, "sub/file"},
      {"the link naming it", Call::Linkat, 1, EIO, ReplaceStep::Rename, EIO, "sub/file"},
      {"no room for its name", Call::Linkat, 1, ENOSPC, ReplaceStep::Rename, ENOSPC, "sub/file"},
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
    ASSERT_FALSE(replacement.Write(Old));
    EXPECT_TRUE(EndingSignalsBlocked());
  }  // given up by its end
  EXPECT_FALSE(EndingSignalsBlocked());
  EXPECT_EQ(here.dir().Read("file"), New);
  EXPECT_EQ(Names("."), std::set<std::string>{"file"});
}

// The new file is made without a name: a run killed before the commit leaves nothing beside the
// target. Only at the commit is it linked under a hidden name, then renamed over the target.
TEST(ReplaceFile, TheNewFileHasNoNameUntilTheCommit) {
  const InTempDir here;
  here.dir().Write("file", Old);
  FaultyFileSystem files;
  FileReplacement replacement(files);
  ASSERT_FALSE(replacement.Begin("file"));
  ASSERT_FALSE(replacement.Write(New));
  EXPECT_EQ(Names("."), std::set<std::string>{"file"});
  EXPECT_TRUE(replacement.temporary_name().empty());
  EXPECT_EQ(files.opens()[1].first & O_TMPFILE, O_TMPFILE);
  ASSERT_FALSE(replacement.Commit());
  EXPECT_EQ(here.dir().Read("file"), New);
  EXPECT_EQ(files.Calls(Call::Linkat), 1);
  EXPECT_EQ(Names("."), std::set<std::string>{"file"});
}

// A file system without unnamed files refuses O_TMPFILE in one of three ways: the new file is then
// made under a hidden name, as before. Any other refusal is the directory's.
TEST(ReplaceFile, WithoutUnnamedFilesTheNewFileIsMadeUnderAHiddenName) {
  for (const int err : {EOPNOTSUPP, EISDIR, EINVAL}) {
    SCOPED_TRACE(strerror(err));
    const InTempDir here;
    here.dir().Write("file", Old);
    FaultyFileSystem files;
    files.FailAt(Call::Open, 2, err);
    FileReplacement replacement(files);
    ASSERT_FALSE(replacement.Begin("file"));
    EXPECT_TRUE(files.opens()[2].first & O_EXCL);
    EXPECT_EQ(replacement.temporary_name().rfind(".file.", 0), 0u);
    EXPECT_EQ(Names(".").size(), 2u);
    ASSERT_FALSE(replacement.Write(New));
    ASSERT_FALSE(replacement.Commit());
    EXPECT_EQ(here.dir().Read("file"), New);
    EXPECT_EQ(files.Calls(Call::Linkat), 0);
    EXPECT_EQ(Names("."), std::set<std::string>{"file"});
  }
}

// The link that names the new file at the commit passes over a name taken (its failures are in
// the table of failing steps).
TEST(ReplaceFile, TheLinkAtTheCommitPassesOverATakenName) {
  const InTempDir here;
  here.dir().Write("file", Old);
  FaultyFileSystem taken;
  taken.FailAt(Call::Linkat, 1, EEXIST);
  ASSERT_FALSE(ReplaceFile(taken, "file", New));
  EXPECT_EQ(taken.Calls(Call::Linkat), 2);
  EXPECT_EQ(here.dir().Read("file"), New);
  EXPECT_EQ(Names("."), std::set<std::string>{"file"});
}

TEST(ReplaceFile, TheNewFileCarriesTheOldOnesAttributes) {
  const InTempDir here;
  if (!FileWithAttribute(here.dir())) GTEST_SKIP() << "no user attributes here";
  const ino_t old_inode = InodeOf("file");
  FaultyFileSystem files;
  ASSERT_FALSE(ReplaceFile(files, "file", New));
  EXPECT_NE(InodeOf("file"), old_inode) << "a new file";
  EXPECT_EQ(AttributeOf("file", "user.test"), "kept");
  EXPECT_EQ(files.Calls(Call::Fsetxattr), 1);
}

// What a new file cannot carry (a second link, an owner, its bits, an attribute) is kept by
// rewriting the old file itself, after a backup of its contents beside it; the backup goes once
// the new contents are synced.
TEST(ReplaceFile, WhatTheNewFileCannotCarryIsKeptByRewritingInPlace) {
  struct Case {
    const char* name;
    Call call;  // Open: no fault, the file has a second link
    int err;
  };
  const Case cases[] = {
      {"a second link", Call::Open, 0},
      {"the owner refused", Call::Fchown, EPERM},
      {"its bits refused", Call::Fchmod, EPERM},
      {"attributes unlisted", Call::Flistxattr, EIO},
      {"an attribute unread", Call::Fgetxattr, EIO},
      {"an attribute refused", Call::Fsetxattr, EPERM},
      {"attributes unknown there", Call::Fsetxattr, ENOTSUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InTempDir here;
    if (!FileWithAttribute(here.dir())) GTEST_SKIP() << "no user attributes here";
    if (c.err == 0) fs::create_hard_link("file", "other");
    const ino_t old_inode = InodeOf("file");
    FaultyFileSystem files;
    if (c.err != 0) files.FailAt(c.call, 1, c.err);
    FileReplacement replacement(files);
    ASSERT_FALSE(replacement.Begin("file"));
    std::set<std::string> backup = Names(".");
    for (const char* name : {"file", "other"}) backup.erase(name);
    ASSERT_EQ(backup.size(), 1u);
    EXPECT_EQ(here.dir().Read(*backup.begin()), Old);
    EXPECT_TRUE(backup.begin()->starts_with(".file.") && backup.begin()->ends_with("~"));
    ASSERT_FALSE(replacement.Write(New));
    ASSERT_FALSE(replacement.Commit());
    EXPECT_EQ(here.dir().Read("file"), New);
    EXPECT_EQ(InodeOf("file"), old_inode) << "the same file";
    EXPECT_EQ(AttributeOf("file", "user.test"), "kept");
    EXPECT_EQ(Names(".").count(*backup.begin()), 0u) << "the backup removed";
    EXPECT_EQ(files.Calls(Call::Rename), 0);
    if (c.err == 0) {
      EXPECT_EQ(here.dir().Read("other"), New);
    }
    EXPECT_TRUE(files.open_fds().empty());
  }
}

// A failure while the old file is rewritten puts its old contents back and removes the backup;
// where they cannot be put back, the backup stays. A failure making the backup leaves the file
// untouched. The failure is reported at its step either way.
TEST(ReplaceFile, AFailedRewriteInPlacePutsTheOldContentsBackOrKeepsTheBackup) {
  struct Case {
    const char* name;
    Call call;
    int nth;
    int err;
    ReplaceStep step;
    std::string file;
    bool backup_kept = false;
  };
  // With a second link: Open 1 looks at the file, 2 reads it, 3 makes the backup (unnamed, Linkat 1
  // names it), 4 its directory; Close 1 is the read's; Write 1, Fsync 1 and Close 2 are the
  // backup's, Fsync 2 the directory's.
  const Case cases[] = {
      {"reading the old file", Call::Read, 1, EIO, ReplaceStep::Examine, "file"},
      {"making the backup", Call::Open, 3, EACCES, ReplaceStep::Create, "."},
      {"naming the backup", Call::Linkat, 1, ENOSPC, ReplaceStep::Create, "."},
      {"writing the backup", Call::Write, 1, ENOSPC, ReplaceStep::Write, "file"},
      {"syncing the backup", Call::Fsync, 1, EIO, ReplaceStep::Sync, "file"},
      {"closing the backup", Call::Close, 2, EIO, ReplaceStep::Close, "file"},
      {"syncing the directory", Call::Fsync, 2, EIO, ReplaceStep::Sync, "."},
      {"emptying the file", Call::Ftruncate, 1, EIO, ReplaceStep::Write, "file"},
      {"writing the file", Call::Write, 2, ENOSPC, ReplaceStep::Write, "file"},
      {"syncing the file", Call::Fsync, 3, EIO, ReplaceStep::Sync, "file"},
      {"closing the file", Call::Close, 4, EIO, ReplaceStep::Close, "file"},
      {"putting it back", Call::Pwrite, 1, EIO, ReplaceStep::Write, "file", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InTempDir here;
    here.dir().Write("file", Old);
    fs::create_hard_link("file", "other");
    FaultyFileSystem files;
    files.FailAt(c.call, c.nth, c.err);
    if (c.backup_kept) files.FailAt(Call::Write, 2, EIO);
    const common::ReplaceResult failed = ReplaceFile(files, "file", New);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->step, c.step);
    EXPECT_EQ(failed->err, c.backup_kept ? EIO : c.err);
    EXPECT_EQ(failed->file, c.file);
    std::set<std::string> left = Names(".");
    for (const char* name : {"file", "other"}) EXPECT_EQ(left.erase(name), 1u) << name;
    if (c.backup_kept) {
      ASSERT_EQ(left.size(), 1u);
      EXPECT_EQ(here.dir().Read(*left.begin()), Old);
    } else {
      EXPECT_TRUE(left.empty());
      EXPECT_EQ(here.dir().Read("file"), Old);
      EXPECT_EQ(here.dir().Read("other"), Old);
    }
    EXPECT_TRUE(files.open_fds().empty());
    EXPECT_FALSE(EndingSignalsBlocked());
  }
}

// Where the directory refuses a new file (and so the backup too), a file the user may write is
// rewritten in place if the rules say so, with no backup; its old contents are still put back on a
// failure. A new file there stays refused. Opens: 1 looks at the file, 2 the new file, 3 reads
// the old file, 4 the backup.
TEST(ReplaceFile, ADirectoryRefusingANewFileLeavesTheFileToBeWrittenInPlaceWhereAsked) {
  constexpr common::ReplaceRules InPlace{.in_place_when_directory_refuses = true};
  const InTempDir here;
  here.dir().Write("file", Old);
  const ino_t old_inode = InodeOf("file");
  {
    FaultyFileSystem files;
    files.FailAt(Call::Open, 2, EACCES);
    files.FailAt(Call::Open, 4, EACCES);
    ASSERT_FALSE(ReplaceFile(files, "file", New, InPlace));
    EXPECT_EQ(here.dir().Read("file"), New);
    EXPECT_EQ(InodeOf("file"), old_inode);
    EXPECT_EQ(files.Calls(Call::Open), 4) << "no directory to sync";
  }
  {
    FaultyFileSystem files;
    files.FailAt(Call::Open, 2, EACCES);
    files.FailAt(Call::Open, 4, EACCES);
    files.FailAt(Call::Write, 1, EIO);
    const common::ReplaceResult failed = ReplaceFile(files, "file", Old, InPlace);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->step, ReplaceStep::Write);
    EXPECT_EQ(here.dir().Read("file"), New) << "put back";
  }
  {
    SCOPED_TRACE("a second link");  // no new file is tried: opens 2 and 3 are the read and backup
    fs::create_hard_link("file", "other");
    for (const bool rule : {true, false}) {
      FaultyFileSystem files;
      files.FailAt(Call::Open, 3, EACCES);
      const common::ReplaceResult failed =
          ReplaceFile(files, "file", rule ? Old : New, rule ? InPlace : common::ReplaceRules{});
      EXPECT_EQ(failed.has_value(), !rule);
      EXPECT_EQ(here.dir().Read("other"), Old);
    }
    fs::remove("other");
  }
  here.dir().Write("file", New);
  for (const bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "without the rule" : "no file yet");
    FaultyFileSystem files;
    files.FailAt(Call::Open, exists ? 2 : 1, EACCES);
    const char* name = exists ? "file" : "new";
    const common::ReplaceResult failed =
        ReplaceFile(files, name, Old, exists ? common::ReplaceRules{} : InPlace);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->step, ReplaceStep::Create);
    EXPECT_EQ(failed->file, ".");
  }
  EXPECT_EQ(here.dir().Read("file"), New);
  EXPECT_EQ(Names("."), std::set<std::string>{"file"});
}

}  // namespace
