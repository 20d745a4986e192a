#include "bankedit/file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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
};

}  // namespace

FileSystem& PosixFileSystem() {
  static Posix posix;
  return posix;
}

}  // namespace bankedit
