#include "bankedit/file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "terminal/posix_call.h"

namespace bankedit {
namespace {

class Posix final : public FileSystem {
 public:
  int Stat(const char* path, struct stat* info) override {
    return terminal::RetryPosixCall([&] { return ::stat(path, info); });
  }
  int Open(const char* path, int flags, mode_t mode) override {
    return terminal::RetryPosixCall([&] { return ::open(path, flags, mode); });
  }
  int Fstat(int fd, struct stat* info) override {
    return terminal::RetryPosixCall([&] { return ::fstat(fd, info); });
  }
  ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) override {
    return terminal::RetryPosixCall([&] { return ::pread(fd, buffer, count, offset); });
  }
  ssize_t Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
    return terminal::RetryPosixCall([&] { return ::pwrite(fd, buffer, count, offset); });
  }
  int Ftruncate(int fd, off_t length) override {
    return terminal::RetryPosixCall([&] { return ::ftruncate(fd, length); });
  }
  int Close(int fd) override {
    if (::close(fd) == 0 || errno == EINTR) return 0;
    return -errno;
  }
  ssize_t Read(int fd, void* buffer, std::size_t count) override {
    return terminal::RetryPosixCall([&] { return ::read(fd, buffer, count); });
  }
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    return terminal::RetryPosixCall([&] { return ::write(fd, buffer, count); });
  }
  int Fsync(int fd) override {
    return terminal::RetryPosixCall([&] { return ::fsync(fd); });
  }
  int Fchmod(int fd, mode_t mode) override {
    return terminal::RetryPosixCall([&] { return ::fchmod(fd, mode); });
  }
  int Fchown(int fd, uid_t owner, gid_t group) override {
    return terminal::RetryPosixCall([&] { return ::fchown(fd, owner, group); });
  }
  int Rename(const char* from, const char* to) override {
    return terminal::RetryPosixCall([&] { return ::rename(from, to); });
  }
  int Unlink(const char* path) override {
    return terminal::RetryPosixCall([&] { return ::unlink(path); });
  }
};

}  // namespace

FileSystem& PosixFileSystem() {
  static Posix posix;
  return posix;
}

}  // namespace bankedit
