#include "common/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "common/posix_call.h"

namespace common {
namespace {

class Posix final : public FileSystem {
 public:
  int Stat(const char* path, struct stat* info) override {
    return common::RetryPosixCall([&] { return ::stat(path, info); });
  }
  int Lstat(const char* path, struct stat* info) override {
    return RetryPosixCall([&] { return ::lstat(path, info); });
  }
  ssize_t Readlink(const char* path, char* buffer, std::size_t size) override {
    return RetryPosixCall([&] { return ::readlink(path, buffer, size); });
  }
  int Open(const char* path, int flags, mode_t mode) override {
    return common::RetryPosixCall([&] { return ::open(path, flags, mode); });
  }
  int Fstat(int fd, struct stat* info) override {
    return common::RetryPosixCall([&] { return ::fstat(fd, info); });
  }
  ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) override {
    return common::RetryPosixCall([&] { return ::pread(fd, buffer, count, offset); });
  }
  ssize_t Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
    return common::RetryPosixCall([&] { return ::pwrite(fd, buffer, count, offset); });
  }
  int Ftruncate(int fd, off_t length) override {
    return common::RetryPosixCall([&] { return ::ftruncate(fd, length); });
  }
  int Close(int fd) override {
    if (::close(fd) == 0 || errno == EINTR) return 0;
    return -errno;
  }
  ssize_t Read(int fd, void* buffer, std::size_t count) override {
    return common::RetryPosixCall([&] { return ::read(fd, buffer, count); });
  }
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    return common::RetryPosixCall([&] { return ::write(fd, buffer, count); });
  }
  int Fsync(int fd) override {
    return common::RetryPosixCall([&] { return ::fsync(fd); });
  }
  int Fchmod(int fd, mode_t mode) override {
    return common::RetryPosixCall([&] { return ::fchmod(fd, mode); });
  }
  int Fchown(int fd, uid_t owner, gid_t group) override {
    return common::RetryPosixCall([&] { return ::fchown(fd, owner, group); });
  }
  int Rename(const char* from, const char* to) override {
    return common::RetryPosixCall([&] { return ::rename(from, to); });
  }
  int Unlink(const char* path) override {
    return common::RetryPosixCall([&] { return ::unlink(path); });
  }
  int Linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) override {
    return RetryPosixCall([&] { return ::linkat(from_dir, from, to_dir, to, flags); });
  }
  ssize_t Flistxattr(int fd, char* names, std::size_t size) override {
    return RetryPosixCall([&] { return ::flistxattr(fd, names, size); });
  }
  ssize_t Fgetxattr(int fd, const char* name, void* value, std::size_t size) override {
    return RetryPosixCall([&] { return ::fgetxattr(fd, name, value, size); });
  }
  int Fsetxattr(int fd, const char* name, const void* value, std::size_t size) override {
    return RetryPosixCall([&] { return ::fsetxattr(fd, name, value, size, 0); });
  }
  int Flock(int fd, int operation) override {
    return RetryPosixCall([&] { return ::flock(fd, operation); });
  }
};

}  // namespace

FileSystem& PosixFileSystem() {
  static Posix posix;
  return posix;
}

int LockWithin(FileSystem& fs, int fd, int operation, LockWait wait) {
  for (int tried = 1;; ++tried) {
    const int status = fs.Flock(fd, operation | LOCK_NB);
    if (status == -EINTR) continue;
    if (status != -EWOULDBLOCK || tried >= wait.tries) return status;
    const timespec pause{0, wait.pause_ns};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace common
