// The one way both programs put a new file in place of an old one: the new file is made in the
// target's directory without a name (O_TMPFILE; where the file system has none, under a hidden name
// ".NAME.XXXXXX"), given the old file's owner, permission bits and extended attributes (its ACL
// among them), written whole, synced, linked under a hidden name, renamed over the target, then the
// directory is synced: killed at any moment, the run leaves the old file or the new one, and a
// hidden copy only in the instant between the link and the rename. A name that is a symbolic link
// is followed to the file it names, which is replaced, and the link kept.
//
// Where the new file could not carry all the old one does (more than one hard link, an owner this
// process may not give, an attribute or ACL the new file refuses), the old file is rewritten in
// place instead: its contents are first copied to a backup beside it (".NAME.XXXXXX~", made as
// the new file is: unnamed, and linked once synced), then the file is truncated, written and
// synced, and the backup removed. A failure puts the old contents back and removes the backup;
// where they cannot be put back the backup stays.
//
// Before anything is made, the existing target must be a regular file that an open for writing
// accepts, so that a file the user could not write in place is not replaced either. The ending
// signals wait while a replacement is under way; on any failure the old file stays as it was.
#pragma once

#include <sys/types.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "common/file_system.h"
#include "common/signal_hold.h"

namespace common {

// The step that failed: the same errno means different things at different steps (EROFS when
// creating is a refusal, when writing a write-protected medium).
enum class ReplaceStep {
  Examine,  // the existing file: its name followed through links, stat, open for writing, fstat
  Create,   // the new file in the target's directory; in place, the backup beside it
  Write,    // a write of the new bytes; in place, the backup's writes and the file's truncation
  Sync,   // fsync of the new file (or the backup); after the rename, the directory's open and fsync
  Close,  // close of the new file (or the backup)
  Rename,  // the new file's hidden name, then the new file renamed over the target
};

struct ReplaceFailure {
  ReplaceStep step;
  int err;  // errno; 0 when the name is a directory, FIFO, device or socket (Examine)
  // What the failure is about: the name as given, or the directory the new file goes in ("." for
  // the current one) when the new file or the backup could not be made there, or when the
  // directory could not be synced (after the rename the new file is in place then).
  std::string file;
  // The new file is in place: only the directory's sync after the rename failed, so the rename
  // may not outlive a crash.
  bool replaced = false;

  bool not_regular() const { return step == ReplaceStep::Examine && err == 0; }
};

using ReplaceResult = std::optional<ReplaceFailure>;

struct ReplaceRules {
  // Also refuse (EACCES) an existing file with no write permission bit at all, even where this
  // process may write it all the same (root): the file's own read-only mark.
  bool refuse_marked_read_only = false;
  // An existing file whose directory refuses a new file (EACCES) is rewritten in place, with no
  // backup beside it when the directory refuses that too: the file's own write permission is
  // enough. A failure still puts the old contents back, from memory.
  bool in_place_when_directory_refuses = false;
};

// One replacement at a time: Begin, any number of writes, then Commit. A failing step gives the
// replacement up itself; so does the destructor, or Abandon, for one not committed.
class FileReplacement {
 public:
  explicit FileReplacement(FileSystem& fs);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  ReplaceResult Begin(std::string_view path, ReplaceRules rules = {});
  // All of `bytes`, with as many writes as it takes; a write that stores nothing is a full disk.
  ReplaceResult Write(std::string_view bytes);
  // One write request; storing fewer bytes than asked is a full disk (ENOSPC).
  ReplaceResult WriteOnce(std::string_view bytes);
  ReplaceResult Commit();
  // Closes and removes the new file, or puts the old contents back; the old file stays as it was.
  void Abandon();

  // The new file's name while it has one (made under a name, or linked at the commit), else empty.
  const std::string& temporary_name() const { return temporary_; }
  // Rewritten in place, the old file is emptied at Begin: what it held, kept until the commit.
  std::optional<std::string_view> old_contents() const {
    if (!in_place_) return std::nullopt;
    return old_contents_;
  }

 private:
  struct OldFile {
    bool exists = false;
    mode_t permissions = 0;
    uid_t owner = 0;
    gid_t group = 0;
    nlink_t links = 0;
  };

  ReplaceResult Examine(ReplaceRules rules, OldFile& old);
  int CreateNew();
  bool CarryOver(const OldFile& old);
  ReplaceResult RewriteInPlace(ReplaceRules rules);
  ReplaceResult WriteBackup(ReplaceRules rules);
  void PutOldContentsBack();
  // Tries hidden names beside the target (".NAME.XXXXXX" then `suffix`) until `make` finds one
  // free: its result, or -EEXIST after too many taken; the name taken in `name`.
  template <typename Make>
  int Beside(std::string_view suffix, std::string& name, Make make);
  // A new file with `mode` in the target's directory, unnamed where the file system allows it,
  // else under a hidden name taken by Beside: its descriptor or -errno.
  int MakeBeside(mode_t mode, std::string_view suffix, std::string& name);
  // The unnamed file being written linked under a hidden name beside the target, as Beside.
  int LinkBeside(std::string_view suffix, std::string& name);
  ReplaceResult SyncDirectory();
  // Gives the replacement up; the failure names the path as given, or the target's directory.
  ReplaceFailure Fail(ReplaceStep step, int err, bool about_directory = false);

  FileSystem& fs_;
  std::string path_;       // as given
  std::string target_;     // the file replaced: the path with its links followed
  std::string temporary_;  // the new file's name beside the target, while it has one
  int fd_ = -1;            // what is written: the new file, or the old one in place
  int old_fd_ = -1;        // the old file, open for writing from Examine on
  bool in_place_ = false;
  std::string old_contents_;  // in place: what is put back on a failure
  std::string backup_;        // in place: the backup's name, while there is one
  std::minstd_rand names_;
  std::optional<EndingSignalsHeld> ending_waits_;
};

// The whole of `bytes` in place of `path`: Begin, Write, Commit.
ReplaceResult ReplaceFile(FileSystem& fs, std::string_view path, std::string_view bytes,
                          ReplaceRules rules = {});

// The folder of `path` as a name of its own ("dir" of "dir/x", "." of "x", "/" of "/x").
std::string DirectoryName(std::string_view path);
// The folder part of `path` with its slash ("dir/" of "dir/x", "" of "x"), and the rest.
std::string DirectoryOf(std::string_view path);
std::string BaseNameOf(std::string_view path);

}  // namespace common
