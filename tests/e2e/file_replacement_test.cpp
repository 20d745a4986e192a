// Both programs replace a file the same way, seen from outside on the real binaries: a name that is
// a symbolic link keeps its link and its target gets the new file; the file keeps its ACL, its
// extended attributes and its hard links; a file an ordinary user could not write in place is not
// replaced, and a directory such a user cannot write is named as the trouble by bankedit, while
// doorsetup writes its file there in place.
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/bankedit_e2e.h"
#include "tests/e2e/doorsetup_e2e.h"
#include "tests/support/headless_run.h"
#include "tests/support/temp_dir.h"

namespace testkit {
namespace {

namespace fs = std::filesystem;

const std::string Csv = "number,question,a,b,c,d,answer\r\n2,New?,a,b,c,d,A\r\n";

HeadlessResult Import(const TempDir& dir, std::optional<RunAs> user, const std::string& program) {
  ChildSpec child;
  child.argv = {program, "--import", "in.csv"};
  child.cwd = dir.str();
  child.user = user;
  return HeadlessRun(child, {});
}

// The names in `dir`, hidden ones (a new file left beside a target) included.
std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileReplacementTest, ImportThroughALinkReplacesTheLinkedBank) {
  const std::string old_bank = Records(500, Numbered);
  for (const bool absolute : {false, true}) {
    SCOPED_TRACE(absolute ? "absolute link" : "relative link");
    const TempDir dir;
    fs::create_directories(dir / "shared");
    fs::create_directories(dir / "game");
    dir.Write("shared/QUESTION.DAT", old_bank);
    dir.Write("game/in.csv", Csv);
    const std::string text =
        absolute ? (dir / "shared/QUESTION.DAT").string() : "../shared/QUESTION.DAT";
    fs::create_symlink(text, dir / "game/QUESTION.DAT");
    ChildSpec child;
    child.argv = {BANKEDIT_PATH, "--import", "in.csv"};
    child.cwd = (dir / "game").string();
    const HeadlessResult r = HeadlessRun(child, {});
    ASSERT_EQ(r.status, ProcessStatus::Exited(0)) << r.err;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "game/QUESTION.DAT")));
    EXPECT_EQ(fs::read_symlink(dir / "game/QUESTION.DAT"), text);
    const std::string now = dir.Read("shared/QUESTION.DAT");
    EXPECT_EQ(now.size(), old_bank.size());
    EXPECT_EQ(now.substr(RecordSize + 2, 4), "New?");
    EXPECT_EQ(NamesIn(dir / "shared"), std::vector<std::string>{"QUESTION.DAT"});
    EXPECT_EQ(NamesIn(dir / "game"), (std::vector<std::string>{"QUESTION.DAT", "in.csv"}));
  }
}

// The ACL in its long text form ("user::rw-\nuser:nobody:rw-\n..."), empty without one.
std::string AclOf(const fs::path& file) {
  acl_t acl = acl_get_file(file.c_str(), ACL_TYPE_ACCESS);
  if (acl == nullptr) return {};
  char* text = acl_to_text(acl, nullptr);
  std::string result = text == nullptr ? "" : text;
  acl_free(text);
  acl_free(acl);
  return result;
}

std::string AttributeOf(const fs::path& file) {
  char value[64];
  const ssize_t size = getxattr(file.c_str(), "user.test", value, sizeof value);
  return size < 0 ? std::string() : std::string(value, static_cast<std::size_t>(size));
}

// An ACL that lets "nobody" write the file with its group only reading, and a user attribute; false
// where this file system keeps neither.
bool GiveAclAndAttribute(const fs::path& file) {
  acl_t acl = acl_from_text("u::rw-,u:nobody:rw-,g::r--,m::rw-,o::---");
  const bool set = acl != nullptr && acl_set_file(file.c_str(), ACL_TYPE_ACCESS, acl) == 0;
  if (acl != nullptr) acl_free(acl);
  return set && setxattr(file.c_str(), "user.test", "kept", 4, 0) == 0;
}

constexpr const char* GivenAcl = "user::rw-\nuser:nobody:rw-\ngroup::r--\nmask::rw-\nother::---\n";

TEST(FileReplacementTest, ImportKeepsTheBanksAclAttributesAndHardLinks) {
  const TempDir dir;
  dir.Write("QUESTION.DAT", Records(3, Numbered));
  dir.Write("in.csv", Csv);
  if (!GiveAclAndAttribute(dir / "QUESTION.DAT")) GTEST_SKIP() << "no ACLs or attributes here";
  ASSERT_EQ(AclOf(dir / "QUESTION.DAT"), GivenAcl);
  const HeadlessResult r = Import(dir, std::nullopt, BANKEDIT_PATH);
  ASSERT_EQ(r.status, ProcessStatus::Exited(0)) << r.err;
  EXPECT_EQ(dir.Read("QUESTION.DAT").substr(RecordSize + 2, 4), "New?");
  EXPECT_EQ(AclOf(dir / "QUESTION.DAT"), GivenAcl);
  EXPECT_EQ(AttributeOf(dir / "QUESTION.DAT"), "kept");

  // Another game's directory holding the same bank under a second name sees the new one too.
  fs::create_directories(dir / "other");
  fs::create_hard_link(dir / "QUESTION.DAT", dir / "other/QUESTION.DAT");
  dir.Write("in.csv", "number,question,a,b,c,d,answer\r\n3,Linked?,a,b,c,d,B\r\n");
  const HeadlessResult linked = Import(dir, std::nullopt, BANKEDIT_PATH);
  ASSERT_EQ(linked.status, ProcessStatus::Exited(0)) << linked.err;
  EXPECT_EQ(fs::hard_link_count(dir / "QUESTION.DAT"), 2u);
  EXPECT_EQ(dir.Read("other/QUESTION.DAT"), dir.Read("QUESTION.DAT"));
  EXPECT_EQ(dir.Read("QUESTION.DAT").substr(2 * RecordSize + 2, 7), "Linked?");
  EXPECT_EQ(AclOf(dir / "QUESTION.DAT"), GivenAcl);
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"QUESTION.DAT", "in.csv", "other"}));
}

class DoorsetupLinkTest : public DoorsetupTest {};

TEST_F(DoorsetupLinkTest, TriviaCfgKeepsItsAclAttributesAndHardLinks) {
  dir_.Write("Trivia.cfg", "old\r\n");
  if (!GiveAclAndAttribute(dir_ / "Trivia.cfg")) GTEST_SKIP() << "no ACLs or attributes here";
  fs::create_directories(dir_ / "other");
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "a second link" : "one name");
    if (linked) {
      dir_.Write("Trivia.cfg", "old\r\n");  // written in place: the ACL and attribute stay
      fs::create_hard_link(dir_ / "Trivia.cfg", dir_ / "other/Trivia.cfg");
    }
    PtySession s(Spec());
    ASSERT_TRUE(ChooseType(s, "1"));
    ASSERT_TRUE(AnswerAll(s, SampleAnswers));
    ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
    EXPECT_EQ(dir_.Read("Trivia.cfg"), ConfigBytes(SampleAnswers));
    EXPECT_EQ(AclOf(dir_ / "Trivia.cfg"), GivenAcl);
    EXPECT_EQ(AttributeOf(dir_ / "Trivia.cfg"), "kept");
    EXPECT_EQ(NamesIn(dir_.path()), (std::vector<std::string>{"Trivia.cfg", "other"}));
    if (linked) {
      EXPECT_EQ(dir_.Read("other/Trivia.cfg"), ConfigBytes(SampleAnswers));
      EXPECT_EQ(fs::hard_link_count(dir_ / "Trivia.cfg"), 2u);
    }
  }
}

TEST_F(DoorsetupLinkTest, BothFilesThroughLinksReplaceTheirTargets) {
  fs::create_directories(dir_ / "shared");
  dir_.Write("shared/board.txt", "OLDBOARD\r\n");
  dir_.Write("shared/Trivia.cfg", "old\r\n");
  fs::create_symlink("shared/board.txt", dir_ / "board.txt");
  fs::create_symlink("shared/Trivia.cfg", dir_ / "Trivia.cfg");
  PtySession s(Spec());
  ASSERT_TRUE(ChooseType(s, "3"));  // GAP
  ASSERT_TRUE(AnswerAll(s, SampleAnswers));
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  for (const char* name : {"board.txt", "Trivia.cfg"}) {
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / name))) << name;
  }
  EXPECT_EQ(dir_.Read("shared/board.txt"), BoardBytes("GAP"));
  EXPECT_EQ(dir_.Read("shared/Trivia.cfg"), ConfigBytes(SampleAnswers));
  EXPECT_EQ(NamesIn(dir_ / "shared"), (std::vector<std::string>{"Trivia.cfg", "board.txt"}));
}

// Permission bits stop only an ordinary user: as root the tests run the program as "nobody".
class OrdinaryUserTest : public testing::Test {
 protected:
  void SetUp() override {
    user_ = OrdinaryUser();
    // The test's folder is reachable and writable by that user; what it may not write is set per
    // case.
    ASSERT_EQ(chmod(dir_.str().c_str(), 0777), 0);
    // The programs are run from copies the user can reach: the build tree may lie in a folder of
    // root's own.
    ASSERT_EQ(chmod(bin_.str().c_str(), 0755), 0);
    for (const char* program : {BANKEDIT_PATH, DOORSETUP_PATH}) {
      fs::copy_file(program, bin_.path() / fs::path(program).filename());
    }
  }
  std::string Program(const char* built) const {
    return (bin_.path() / fs::path(built).filename()).string();
  }
  // `name` as the user's own file (or root's when the tests run as root and `own` is false).
  void Give(const std::string& name, bool own) const {
    if (user_ && own) {
      ASSERT_EQ(chown((dir_ / name).c_str(), user_->uid, user_->gid), 0);
    }
  }

  // doorsetup run as the user in the test's folder, type 1 (no board.txt) and the sample answers:
  // how it ended.
  ProcessStatus SetUpAsTheUser() const {
    ChildSpec child;
    child.argv = {Program(DOORSETUP_PATH)};
    child.cwd = dir_.str();
    child.user = user_;
    PtySession s(child);
    if (!ChooseType(s, "1") || !AnswerAll(s, SampleAnswers)) return ProcessStatus::TimedOut();
    return s.WaitExit();
  }

  std::optional<RunAs> user_;
  TempDir dir_;
  TempDir bin_;
};

TEST_F(OrdinaryUserTest, ImportRefusesABankTheUserCouldNotWriteInPlace) {
  const std::string old_bank = Records(3, Numbered);
  struct Case {
    const char* name;
    mode_t bank_mode;
    mode_t dir_mode;
    std::string message;
    bool someone_elses = false;  // only when the tests run as root is there someone else
  };
  const Case cases[] = {
      {"a read-only bank", 0444, 0777, "bankedit: QUESTION.DAT: Permission denied\n"},
      {"a bank of someone else's", 0644, 0777, "bankedit: QUESTION.DAT: Permission denied\n", true},
      {"only the directory unwritable", 0666, 0555, "bankedit: .: Permission denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.someone_elses && !user_) continue;
    ASSERT_EQ(chmod(dir_.str().c_str(), 0777), 0);
    dir_.Write("QUESTION.DAT", old_bank);
    dir_.Write("in.csv", Csv);
    ASSERT_EQ(chmod((dir_ / "QUESTION.DAT").c_str(), c.bank_mode), 0);
    ASSERT_EQ(chmod((dir_ / "in.csv").c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir_.str().c_str(), c.dir_mode), 0);
    const HeadlessResult r = Import(dir_, user_, Program(BANKEDIT_PATH));
    ASSERT_EQ(chmod(dir_.str().c_str(), 0777), 0);
    EXPECT_EQ(r.status, ProcessStatus::Exited(2));
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(dir_.Read("QUESTION.DAT"), old_bank);
    EXPECT_EQ(NamesIn(dir_.path()), (std::vector<std::string>{"QUESTION.DAT", "in.csv"}));
  }
  // The user's own writable bank is replaced, and stays the user's.
  dir_.Write("QUESTION.DAT", old_bank);
  Give("QUESTION.DAT", true);
  const HeadlessResult r = Import(dir_, user_, Program(BANKEDIT_PATH));
  EXPECT_EQ(r.status, ProcessStatus::Exited(0)) << r.err;
  EXPECT_NE(dir_.Read("QUESTION.DAT"), old_bank);
  struct stat info {};
  ASSERT_EQ(stat((dir_ / "QUESTION.DAT").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, user_ ? user_->uid : geteuid());
}

// The user may write the file but not its directory: no new file can be made there, so the file
// is written in place, as it could be by hand.
TEST_F(OrdinaryUserTest, DoorsetupWritesTriviaCfgInPlaceInADirectoryTheUserMayNotWrite) {
  dir_.Write("Trivia.cfg", "old\r\n");
  Give("Trivia.cfg", true);
  ASSERT_EQ(chmod((dir_ / "Trivia.cfg").c_str(), 0644), 0);
  ASSERT_EQ(chmod(dir_.str().c_str(), 0555), 0);
  const ProcessStatus status = SetUpAsTheUser();
  ASSERT_EQ(chmod(dir_.str().c_str(), 0777), 0);
  EXPECT_EQ(status, ProcessStatus::Exited(0));
  EXPECT_EQ(dir_.Read("Trivia.cfg"), ConfigBytes(SampleAnswers));
  EXPECT_EQ(NamesIn(dir_.path()), std::vector<std::string>{"Trivia.cfg"});
}

TEST_F(OrdinaryUserTest, DoorsetupRefusesASetupFileTheUserCouldNotWrite) {
  struct Case {
    const char* name;
    mode_t mode;
    bool someone_elses = false;
  };
  for (const Case& c : {Case{"read-only", 0444}, Case{"someone else's", 0644, true}}) {
    SCOPED_TRACE(c.name);
    if (c.someone_elses && !user_) continue;
    dir_.Write("Trivia.cfg", "old\r\n");
    ASSERT_EQ(chmod((dir_ / "Trivia.cfg").c_str(), c.mode), 0);
    EXPECT_EQ(SetUpAsTheUser(), ProcessStatus::Exited(5));
    EXPECT_EQ(dir_.Read("Trivia.cfg"), "old\r\n");
    EXPECT_EQ(NamesIn(dir_.path()), std::vector<std::string>{"Trivia.cfg"});
  }
}

}  // namespace
}  // namespace testkit
