#include "common/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace common {
namespace {

// Names taken by other files are passed over; this many in a row means something else is wrong.
constexpr int NameAttempts = 100;
constexpr std::string_view NameLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// As many links as the kernel follows in one path.
constexpr int MaxLinks = 40;

// Looked at, never truncated; non-blocking in case the name was swapped for a FIFO meanwhile.
constexpr int ExamineFlags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
constexpr int NewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC;
// A new file gets ordinary attributes: the umask decides.
constexpr mode_t NewFileMode = 0666;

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
  return CreateBeside(old);
}

// The name is followed through its links to the file it names (which need not exist yet); that
// file is then looked at: a directory, FIFO, device or socket is refused without being opened, a
// regular file is opened for writing only to learn whether writing it would be refused.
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
  const int described = fs_.Fstat(fd, &info);
  fs_.Close(fd);  // nothing was written through it, so its close has nothing to report
  if (described < 0) return Fail(ReplaceStep::Examine, -described);
  if (!S_ISREG(info.st_mode)) return Fail(ReplaceStep::Examine, 0);
  old.exists = true;
  old.permissions = info.st_mode & 07777;
  old.owner = info.st_uid;
  old.group = info.st_gid;
  return std::nullopt;
}

// The owner goes first because changing it clears the set-id bits. Only root may give a file away;
// another user keeps the new file as its own, as a refusal there must not stop a replacement that
// writing in place would have finished.
ReplaceResult FileReplacement::CreateBeside(const OldFile& old) {
  const std::string prefix = DirectoryOf(target_) + "." + BaseNameOf(target_) + ".";
  for (int attempt = 0; attempt < NameAttempts; ++attempt) {
    std::string candidate = prefix;
    for (int i = 0; i < 6; ++i) candidate += NameLetters[names_() % NameLetters.size()];
    const int fd = fs_.Open(candidate.c_str(), NewFileFlags, NewFileMode);
    if (fd == -EEXIST) continue;
    if (fd < 0) return Fail(ReplaceStep::Create, -fd, true);
    fd_ = fd;
    temporary_ = std::move(candidate);
    if (old.exists) {
      fs_.Fchown(fd_, old.owner, old.group);
      if (const int changed = fs_.Fchmod(fd_, old.permissions); changed < 0) {
        return Fail(ReplaceStep::Create, -changed);
      }
    }
    return std::nullopt;
  }
  return Fail(ReplaceStep::Create, EEXIST, true);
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
  const int closed = fs_.Close(fd_);
  fd_ = -1;
  if (closed < 0) return Fail(ReplaceStep::Close, -closed);
  if (const int renamed = fs_.Rename(temporary_.c_str(), target_.c_str()); renamed < 0) {
    return Fail(ReplaceStep::Rename, -renamed);
  }
  temporary_.clear();  // in place: nothing is left to remove
  ReplaceResult synced = SyncDirectory();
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
  if (fd_ >= 0) fs_.Close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) fs_.Unlink(temporary_.c_str());
  temporary_.clear();
  ending_waits_.reset();
}

ReplaceResult ReplaceFile(FileSystem& fs, std::string_view path, std::string_view bytes,
                          ReplaceRules rules) {
  FileReplacement replacement(fs);
  if (ReplaceResult failed = replacement.Begin(path, rules)) return failed;
  if (ReplaceResult failed = replacement.Write(bytes)) return failed;
  return replacement.Commit();
}

}  // namespace common
