#include "common/replace_file.h"

#include <fcntl.h>
#include <linux/limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

namespace common {
namespace {

// Names taken by other files are passed over; this many in a row means something else is wrong.
constexpr int NameAttempts = 100;
constexpr std::string_view NameLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view BackupSuffix = "~";
// As many links as the kernel follows in one path.
constexpr int MaxLinks = 40;

// Looked at, never truncated; non-blocking in case the name was swapped for a FIFO meanwhile.
constexpr int ExamineFlags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
constexpr int ReadFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
// The new file without a name, in the target's directory: a run killed before the commit leaves
// nothing behind.
constexpr int UnnamedFlags = O_TMPFILE | O_WRONLY | O_CLOEXEC;
constexpr int NewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC;
// A new file gets ordinary attributes: the umask decides.
constexpr mode_t NewFileMode = 0666;
// The backup holds what the file held: for its owner's eyes only.
constexpr mode_t BackupMode = 0600;

// What O_TMPFILE meets where the file system (or the kernel) has no unnamed files.
bool NoUnnamedFiles(int err) {
  return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

// No write permission bit for anyone is the file's read-only mark.
bool MarkedReadOnly(mode_t mode) {
  return (mode & 0222) == 0;
}

}  // namespace

std::string DirectoryName(std::string_view path) {
  std::string directory = DirectoryOf(path);
  if (directory.empty()) return ".";
  if (directory.size() > 1) directory.pop_back();
  return directory;
}

std::string DirectoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string BaseNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

FileReplacement::FileReplacement(FileSystem& fs) : fs_(fs), names_(std::random_device{}()) {}

FileReplacement::~FileReplacement() {
  Abandon();
}

ReplaceFailure FileReplacement::Fail(ReplaceStep step, int err, bool about_directory) {
  Abandon();
  return {step, err, about_directory ? DirectoryName(target_) : path_};
}

ReplaceResult FileReplacement::Begin(std::string_view path, ReplaceRules rules) {
  Abandon();
  path_ = path;
  target_ = path;
  ending_waits_.emplace();
  OldFile old;
  if (ReplaceResult failed = Examine(rules, old)) return failed;
  if (old.links > 1) return RewriteInPlace(rules);
  if (const int created = CreateNew(); created < 0) {
    if (created == -EACCES && old.exists && rules.in_place_when_directory_refuses) {
      return RewriteInPlace(rules);
    }
    return Fail(ReplaceStep::Create, -created, true);
  }
  if (old.exists && !CarryOver(old)) return RewriteInPlace(rules);
  if (old_fd_ >= 0) fs_.Close(old_fd_);  // nothing was written through it: nothing to report
  old_fd_ = -1;
  return std::nullopt;
}

// The name is followed through its links to the file it names (which need not exist yet); that
// file is then looked at: a directory, FIFO, device or socket is refused without being opened, a
// regular file is opened for writing to learn whether writing it would be refused, and kept open
// for what the new file is to carry.
ReplaceResult FileReplacement::Examine(ReplaceRules rules, OldFile& old) {
  struct stat info {};
  for (int links = 0;; ++links) {
    const int looked = fs_.Lstat(target_.c_str(), &info);
    if (looked == -ENOENT) break;
    if (looked < 0) return Fail(ReplaceStep::Examine, -looked);
    if (!S_ISLNK(info.st_mode)) break;
    if (links == MaxLinks) return Fail(ReplaceStep::Examine, ELOOP);
    char text[PATH_MAX];
    const ssize_t length = fs_.Readlink(target_.c_str(), text, sizeof text);
    if (length < 0) return Fail(ReplaceStep::Examine, static_cast<int>(-length));
    if (static_cast<std::size_t>(length) >= sizeof text) {
      return Fail(ReplaceStep::Examine, ENAMETOOLONG);
    }
    const std::string_view link(text, static_cast<std::size_t>(length));
    target_ = link.starts_with('/') ? std::string(link) : DirectoryOf(target_) + std::string(link);
  }
  const int found = fs_.Stat(target_.c_str(), &info);
  if (found == -ENOENT) return std::nullopt;
  if (found < 0) return Fail(ReplaceStep::Examine, -found);
  if (!S_ISREG(info.st_mode)) return Fail(ReplaceStep::Examine, 0);
  if (rules.refuse_marked_read_only && MarkedReadOnly(info.st_mode)) {
    return Fail(ReplaceStep::Examine, EACCES);
  }
  const int fd = fs_.Open(target_.c_str(), ExamineFlags, 0);
  if (fd < 0) return Fail(ReplaceStep::Examine, -fd);
  old_fd_ = fd;
  if (const int described = fs_.Fstat(fd, &info); described < 0) {
    return Fail(ReplaceStep::Examine, -described);
  }
  if (!S_ISREG(info.st_mode)) return Fail(ReplaceStep::Examine, 0);
  old.exists = true;
  old.permissions = info.st_mode & 07777;
  old.owner = info.st_uid;
  old.group = info.st_gid;
  old.links = info.st_nlink;
  return std::nullopt;
}

template <typename Make>
int FileReplacement::Beside(std::string_view suffix, std::string& name, Make make) {
  const std::string prefix = DirectoryOf(target_) + "." + BaseNameOf(target_) + ".";
  for (int attempt = 0; attempt < NameAttempts; ++attempt) {
    std::string candidate = prefix;
    for (int i = 0; i < 6; ++i) candidate += NameLetters[names_() % NameLetters.size()];
    candidate += suffix;
    const int made = make(candidate.c_str());
    if (made == -EEXIST) continue;
    if (made >= 0) name = std::move(candidate);
    return made;
  }
  return -EEXIST;
}

int FileReplacement::LinkBeside(std::string_view suffix, std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  return Beside(suffix, name, [&](const char* candidate) {
    return fs_.Linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate, AT_SYMLINK_FOLLOW);
  });
}

int FileReplacement::MakeBeside(mode_t mode, std::string_view suffix, std::string& name) {
  const int fd = fs_.Open(DirectoryName(target_).c_str(), UnnamedFlags, mode);
  if (fd >= 0 || !NoUnnamedFiles(-fd)) return fd;
  return Beside(suffix, name,
                [&](const char* candidate) { return fs_.Open(candidate, NewFileFlags, mode); });
}

// Unnamed where the file system allows it, else under a hidden name: 0 or -errno.
int FileReplacement::CreateNew() {
  const int fd = MakeBeside(NewFileMode, "", temporary_);
  if (fd < 0) return fd;
  fd_ = fd;
  return 0;
}

// The old file's owner, permission bits and every extended attribute (its ACL, kept as
// system.posix_acl_access, among them) given to the new file: false where one cannot be (only root
// may give a file away), and the old file is then rewritten in place. The owner goes first because
// changing it clears the set-id bits.
bool FileReplacement::CarryOver(const OldFile& old) {
  if (fs_.Fchown(fd_, old.owner, old.group) < 0) return false;
  if (fs_.Fchmod(fd_, old.permissions) < 0) return false;
  std::string names(XATTR_LIST_MAX, '\0');
  const ssize_t listed = fs_.Flistxattr(old_fd_, names.data(), names.size());
  if (listed == -ENOTSUP) return true;  // a file system without attributes: none to carry
  if (listed < 0) return false;
  std::string value(XATTR_SIZE_MAX, '\0');
  for (std::size_t at = 0; at < static_cast<std::size_t>(listed);) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    const ssize_t size = fs_.Fgetxattr(old_fd_, name, value.data(), value.size());
    if (size < 0) return false;
    if (fs_.Fsetxattr(fd_, name, value.data(), static_cast<std::size_t>(size)) < 0) return false;
  }
  return true;
}

// The old file itself is written from here on: what it holds is read first, to be put back on a
// failure, and copied to a backup beside it, then the file is emptied.
ReplaceResult FileReplacement::RewriteInPlace(ReplaceRules rules) {
  if (fd_ >= 0) fs_.Close(fd_);  // the new file, not carrying all: nothing to report
  fd_ = -1;
  if (!temporary_.empty()) fs_.Unlink(temporary_.c_str());
  temporary_.clear();
  const int reader = fs_.Open(target_.c_str(), ReadFlags, 0);
  if (reader < 0) return Fail(ReplaceStep::Examine, -reader);
  char block[65536];
  for (;;) {
    const ssize_t got = fs_.Read(reader, block, sizeof block);
    if (got < 0) {
      fs_.Close(reader);
      return Fail(ReplaceStep::Examine, static_cast<int>(-got));
    }
    if (got == 0) break;
    old_contents_.append(block, static_cast<std::size_t>(got));
  }
  fs_.Close(reader);  // read only: its close has nothing to report
  if (ReplaceResult failed = WriteBackup(rules)) return failed;
  fd_ = old_fd_;
  old_fd_ = -1;
  in_place_ = true;
  if (const int emptied = fs_.Ftruncate(fd_, 0); emptied < 0) {
    return Fail(ReplaceStep::Write, -emptied);
  }
  return std::nullopt;
}

// The old contents under ".NAME.XXXXXX~", synced with its directory before the file is touched, so
// that a run killed while it rewrites the file leaves them there. Written unnamed where the file
// system allows it and linked once synced, so that a run killed sooner leaves no part of a backup.
// A directory refusing it leaves the file to be written without one where the rules say so.
ReplaceResult FileReplacement::WriteBackup(ReplaceRules rules) {
  const int fd = MakeBeside(BackupMode, BackupSuffix, backup_);
  if (fd == -EACCES && rules.in_place_when_directory_refuses) return std::nullopt;
  if (fd < 0) return Fail(ReplaceStep::Create, -fd, true);
  fd_ = fd;
  if (ReplaceResult failed = Write(old_contents_)) return failed;
  if (const int synced = fs_.Fsync(fd_); synced < 0) return Fail(ReplaceStep::Sync, -synced);
  if (backup_.empty()) {
    if (const int linked = LinkBeside(BackupSuffix, backup_); linked < 0) {
      return Fail(ReplaceStep::Create, -linked, true);
    }
  }
  const int closed = fs_.Close(fd_);
  fd_ = -1;
  if (closed < 0) return Fail(ReplaceStep::Close, -closed);
  return SyncDirectory();
}

ReplaceResult FileReplacement::WriteOnce(std::string_view bytes) {
  if (fd_ < 0) return Fail(ReplaceStep::Write, EBADF);
  const ssize_t stored = fs_.Write(fd_, bytes.data(), bytes.size());
  if (stored < 0) return Fail(ReplaceStep::Write, static_cast<int>(-stored));
  if (static_cast<std::size_t>(stored) < bytes.size()) return Fail(ReplaceStep::Write, ENOSPC);
  return std::nullopt;
}

ReplaceResult FileReplacement::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (fd_ < 0) return Fail(ReplaceStep::Write, EBADF);
    const ssize_t stored = fs_.Write(fd_, bytes.data(), bytes.size());
    if (stored < 0) return Fail(ReplaceStep::Write, static_cast<int>(-stored));
    if (stored == 0) return Fail(ReplaceStep::Write, ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(stored));
  }
  return std::nullopt;
}

ReplaceResult FileReplacement::Commit() {
  if (fd_ < 0) return Fail(ReplaceStep::Close, EBADF);
  if (const int synced = fs_.Fsync(fd_); synced < 0) return Fail(ReplaceStep::Sync, -synced);
  if (!in_place_ && temporary_.empty()) {  // an unnamed new file: named only now, whole
    if (const int linked = LinkBeside("", temporary_); linked < 0) {
      return Fail(ReplaceStep::Rename, -linked);
    }
  }
  const int closed = fs_.Close(fd_);
  fd_ = -1;
  if (closed < 0) return Fail(ReplaceStep::Close, -closed);
  if (in_place_) {
    // The new contents are on the disk: the backup has nothing left to keep. Should its removal
    // fail, it holds a copy of the old contents, which is no harm.
    if (!backup_.empty()) fs_.Unlink(backup_.c_str());
    backup_.clear();
    in_place_ = false;
    old_contents_.clear();
    ending_waits_.reset();
    return std::nullopt;
  }
  if (const int renamed = fs_.Rename(temporary_.c_str(), target_.c_str()); renamed < 0) {
    return Fail(ReplaceStep::Rename, -renamed);
  }
  temporary_.clear();  // renamed: nothing is left to remove
  ReplaceResult synced = SyncDirectory();
  if (synced) synced->replaced = true;
  ending_waits_.reset();
  return synced;
}

// The rename is only on the disk once the directory is: a crash before would bring the old file
// back. A file system that cannot sync a directory (EINVAL) has nothing to do there.
ReplaceResult FileReplacement::SyncDirectory() {
  const int fd = fs_.Open(DirectoryName(target_).c_str(), DirectoryFlags, 0);
  if (fd < 0) return Fail(ReplaceStep::Sync, -fd, true);
  const int synced = fs_.Fsync(fd);
  fs_.Close(fd);  // read only: its close has nothing to report
  if (synced < 0 && synced != -EINVAL) return Fail(ReplaceStep::Sync, -synced, true);
  return std::nullopt;
}

void FileReplacement::Abandon() {
  if (in_place_) PutOldContentsBack();
  in_place_ = false;
  old_contents_.clear();
  for (int* fd : {&fd_, &old_fd_}) {
    if (*fd >= 0) fs_.Close(*fd);
    *fd = -1;
  }
  for (std::string* name : {&temporary_, &backup_}) {
    if (!name->empty()) fs_.Unlink(name->c_str());
    name->clear();
  }
  ending_waits_.reset();
}

// The file emptied, the old contents written and synced; the backup is kept (its name forgotten,
// so that it is not removed) where that fails.
void FileReplacement::PutOldContentsBack() {
  const int fd = fd_ >= 0 ? fd_ : fs_.Open(target_.c_str(), ExamineFlags, 0);
  bool back = fd >= 0 && fs_.Ftruncate(fd, 0) == 0;
  for (std::size_t at = 0; back && at < old_contents_.size();) {
    const ssize_t put = fs_.Pwrite(fd, old_contents_.data() + at, old_contents_.size() - at,
                                   static_cast<off_t>(at));
    back = put > 0;
    if (back) at += static_cast<std::size_t>(put);
  }
  back = back && fs_.Fsync(fd) == 0;
  if (fd >= 0 && fd != fd_) fs_.Close(fd);
  if (!back) backup_.clear();
}

ReplaceResult ReplaceFile(FileSystem& fs, std::string_view path, std::string_view bytes,
                          ReplaceRules rules) {
  FileReplacement replacement(fs);
  if (ReplaceResult failed = replacement.Begin(path, rules)) return failed;
  if (ReplaceResult failed = replacement.Write(bytes)) return failed;
  return replacement.Commit();
}

}  // namespace common
