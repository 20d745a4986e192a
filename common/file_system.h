// The seam between both programs' file work and the operating system. Every call returns -errno on
// failure, so a test can put any failure of the platform in its place.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace common {

static_assert(sizeof(off_t) >= 8, "record positions need 64-bit file offsets");

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // What the path names, following symbolic links (Stat) or not (Lstat), without opening it:
  // 0 or -errno.
  virtual int Stat(const char* path, struct stat* info) = 0;
  virtual int Lstat(const char* path, struct stat* info) = 0;
  // The text of the symbolic link at `path` (not terminated): its length, or -errno.
  virtual ssize_t Readlink(const char* path, char* buffer, std::size_t size) = 0;
  // A file descriptor, or -errno.
  virtual int Open(const char* path, int flags, mode_t mode) = 0;
  // 0 or -errno.
  virtual int Fstat(int fd, struct stat* info) = 0;
  // Bytes transferred (possibly fewer than asked, 0 at end of file), or -errno: positioned (a
  // record) or from where the descriptor stands (a stream, a new file written from its start).
  virtual ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) = 0;
  virtual ssize_t Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) = 0;
  virtual ssize_t Read(int fd, void* buffer, std::size_t count) = 0;
  virtual ssize_t Write(int fd, const void* buffer, std::size_t count) = 0;
  // 0 or -errno.
  virtual int Ftruncate(int fd, off_t length) = 0;
  virtual int Fsync(int fd) = 0;
  virtual int Fchmod(int fd, mode_t mode) = 0;
  virtual int Fchown(int fd, uid_t owner, gid_t group) = 0;
  virtual int Rename(const char* from, const char* to) = 0;
  virtual int Unlink(const char* path) = 0;
  // linkat(2): a name for an open file, as /proc/self/fd/N with AT_SYMLINK_FOLLOW. 0 or -errno.
  virtual int Linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) = 0;
  // The extended attributes of an open file (the ACL is one, system.posix_acl_access): the
  // length of the names (each ending in NUL) or of the value, or -errno; 0 or -errno.
  virtual ssize_t Flistxattr(int fd, char* names, std::size_t size) = 0;
  virtual ssize_t Fgetxattr(int fd, const char* name, void* value, std::size_t size) = 0;
  virtual int Fsetxattr(int fd, const char* name, const void* value, std::size_t size) = 0;
  // 0 or -errno. The descriptor is released either way.
  virtual int Close(int fd) = 0;
  // flock: LOCK_SH, LOCK_EX or LOCK_UN, with LOCK_NB; 0 or -errno. The lock belongs to the open
  // file description, so it goes when its last descriptor is closed, or the process killed.
  virtual int Flock(int fd, int operation) = 0;
};

// The real file system. Interrupted calls are restarted, except close: on Linux the descriptor is
// already gone when close reports EINTR.
FileSystem& PosixFileSystem();

// How long a lock another program holds is waited for: this many tries, this pause between them.
struct LockWait {
  int tries = 300;
  long pause_ns = 10'000'000;  // 10 ms: some 3 s in all
};

// Takes the flock `operation` (LOCK_SH or LOCK_EX) on `fd`, trying again while another open file
// holds a lock in its way, at most `wait.tries` times: 0, -EWOULDBLOCK when the other lock is
// still held at the end, or another -errno.
int LockWithin(FileSystem& fs, int fd, int operation, LockWait wait = {});

}  // namespace common
