// The seam between the setup files' writer and the operating system, and the one table that turns
// the operating system's failures (errno) into the setup program's error numbers. Every call
// returns -errno on failure, so a test can put any failure of the platform in its place.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

#include "doorsetup/io_result.h"

namespace doorsetup {

class SetupFileSystem {
 public:
  virtual ~SetupFileSystem() = default;

  // What the path names (following symbolic links), without opening it: 0 or -errno.
  virtual int Stat(const char* path, struct stat* info) = 0;
  // A file descriptor, or -errno.
  virtual int Open(const char* path, int flags, mode_t mode) = 0;
  // 0 or -errno.
  virtual int Fstat(int fd, struct stat* info) = 0;
  virtual int Fchown(int fd, uid_t owner, gid_t group) = 0;
  virtual int Fchmod(int fd, mode_t mode) = 0;
  // Bytes stored (possibly fewer than asked), or -errno.
  virtual ssize_t Write(int fd, const void* buffer, std::size_t count) = 0;
  // 0 or -errno.
  virtual int Fsync(int fd) = 0;
  // 0 or -errno. The descriptor is released either way.
  virtual int Close(int fd) = 0;
  // 0 or -errno.
  virtual int Rename(const char* from, const char* to) = 0;
  virtual int Unlink(const char* path) = 0;
};

// The real file system. Interrupted calls are restarted, except close: on Linux the descriptor
// is already gone when close reports EINTR.
SetupFileSystem& PosixSetupFileSystem();

// The step of writing a file that failed; the same errno means different things at different
// steps (EROFS when creating is a refusal, when writing a write-protected medium).
enum class SetupStep {
  Examine,  // looking at the existing file of that name: stat, open without truncating, fstat
  Create,   // creating the new file beside it and giving it the old file's permission bits
  Write,    // one block of the buffer
  Sync,     // fsync of the new file
  Close,    // close of the new file
  Rename,   // the new file over the old name
};

// The error number for a failure of `err` at `step`. The one place where this is decided.
IoResult IoResultForErrno(SetupStep step, int err);

// Error numbers the writer reports without an errno.
inline constexpr IoResult AccessDenied = 5;      // also a directory, FIFO or device of that name
inline constexpr IoResult DiskWriteError = 101;  // a write stored fewer bytes than asked
inline constexpr IoResult FileNotOpen = 103;     // a line or a close with no file created

}  // namespace doorsetup
