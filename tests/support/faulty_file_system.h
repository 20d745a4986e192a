// A common::FileSystem for unit tests of both programs: it passes every call on to the real one,
// except the calls told to fail with a given errno or to move fewer bytes than asked; before a
// chosen call it can run what another program does meanwhile. Records what
// was asked of it: the calls of each kind, the flags and mode of every open, the size of every
// write request, the owners given, the descriptors still open.
#pragma once

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "common/file_system.h"

namespace testkit {

enum class Call {
  Lstat,
  Readlink,
  Open,
  Fstat,
  Pread,
  Pwrite,
  Ftruncate,
  Close,
  Stat,
  Read,
  Write,
  Fsync,
  Fchmod,
  Fchown,
  Rename,
  Unlink,
  Linkat,
  Flistxattr,
  Fgetxattr,
  Fsetxattr,
  Flock
};

// Each call's name, in the order of Call.
inline constexpr const char* CallNames[] = {
    "Lstat",  "Readlink", "Open",   "Fstat",      "Pread",     "Pwrite",    "Ftruncate",
    "Close",  "Stat",     "Read",   "Write",      "Fsync",     "Fchmod",    "Fchown",
    "Rename", "Unlink",   "Linkat", "Flistxattr", "Fgetxattr", "Fsetxattr", "Flock"};
static_assert(std::size(CallNames) == static_cast<std::size_t>(Call::Flock) + 1);

class FaultyFileSystem final : public common::FileSystem {
 public:
  explicit FaultyFileSystem(common::FileSystem& real = common::PosixFileSystem()) : real_(real) {}
  ~FaultyFileSystem() override {
    for (const int fd : open_fds_) real_.Close(fd);
  }

  // The nth call (from 1) of `call` fails with `err` without reaching the file; a failing Close
  // still releases the descriptor.
  void FailAt(Call call, int nth, int err) { faults_[{call, nth}] = Fault{err, 0}; }
  // The nth Pread, Pwrite, Read or Write moves at most `bytes` bytes (0 makes it return 0).
  void ShortAt(Call call, int nth, std::size_t bytes) { faults_[{call, nth}] = Fault{0, bytes}; }

  // Just before the nth call (from 1) of `call`, `action` runs (another program at work).
  void BeforeCall(Call call, int nth, std::function<void()> action) {
    actions_[{call, nth}] = std::move(action);
  }

  int Calls(Call call) const {
    const auto it = counts_.find(call);
    return it == counts_.end() ? 0 : it->second;
  }
  // The flags and mode of every Open, in order.
  const std::vector<std::pair<int, mode_t>>& opens() const { return opens_; }
  // Descriptors opened through this file system and not closed yet.
  const std::set<int>& open_fds() const { return open_fds_; }
  // Every call made, in order.
  const std::vector<Call>& sequence() const { return sequence_; }
  // The size of every Write request, in order.
  const std::vector<std::size_t>& write_sizes() const { return write_sizes_; }
  // The owner and group of every Fchown, in order.
  const std::vector<std::pair<uid_t, gid_t>>& owners() const { return owners_; }

  int Lstat(const char* path, struct stat* info) override {
    if (const Fault* fault = Next(Call::Lstat)) return -fault->err;
    return real_.Lstat(path, info);
  }
  ssize_t Readlink(const char* path, char* buffer, std::size_t size) override {
    if (const Fault* fault = Next(Call::Readlink)) return -fault->err;
    return real_.Readlink(path, buffer, size);
  }

  int Stat(const char* path, struct stat* info) override {
    if (const Fault* fault = Next(Call::Stat)) return -fault->err;
    return real_.Stat(path, info);
  }
  int Open(const char* path, int flags, mode_t mode) override {
    opens_.emplace_back(flags, mode);
    if (const Fault* fault = Next(Call::Open)) return -fault->err;
    const int fd = real_.Open(path, flags, mode);
    if (fd >= 0) open_fds_.insert(fd);
    return fd;
  }
  int Fstat(int fd, struct stat* info) override {
    if (const Fault* fault = Next(Call::Fstat)) return -fault->err;
    return real_.Fstat(fd, info);
  }
  ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) override {
    const Fault* fault = Next(Call::Pread);
    if (fault && fault->err) return -fault->err;
    return real_.Pread(fd, buffer, fault ? std::min(count, fault->bytes) : count, offset);
  }
  ssize_t Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
    const Fault* fault = Next(Call::Pwrite);
    if (fault && fault->err) return -fault->err;
    if (fault && fault->bytes == 0) return 0;
    return real_.Pwrite(fd, buffer, fault ? std::min(count, fault->bytes) : count, offset);
  }
  int Ftruncate(int fd, off_t length) override {
    if (const Fault* fault = Next(Call::Ftruncate)) return -fault->err;
    return real_.Ftruncate(fd, length);
  }
  int Close(int fd) override {
    const Fault* fault = Next(Call::Close);
    open_fds_.erase(fd);
    const int result = real_.Close(fd);
    return fault ? -fault->err : result;
  }
  ssize_t Read(int fd, void* buffer, std::size_t count) override {
    const Fault* fault = Next(Call::Read);
    if (fault && fault->err) return -fault->err;
    return real_.Read(fd, buffer, fault ? std::min(count, fault->bytes) : count);
  }
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    write_sizes_.push_back(count);
    const Fault* fault = Next(Call::Write);
    if (fault && fault->err) return -fault->err;
    if (fault && fault->bytes == 0) return 0;
    return real_.Write(fd, buffer, fault ? std::min(count, fault->bytes) : count);
  }
  int Fsync(int fd) override {
    if (const Fault* fault = Next(Call::Fsync)) return -fault->err;
    return real_.Fsync(fd);
  }
  int Fchmod(int fd, mode_t mode) override {
    if (const Fault* fault = Next(Call::Fchmod)) return -fault->err;
    return real_.Fchmod(fd, mode);
  }
  int Fchown(int fd, uid_t owner, gid_t group) override {
    owners_.emplace_back(owner, group);
    if (const Fault* fault = Next(Call::Fchown)) return -fault->err;
    return real_.Fchown(fd, owner, group);
  }
  int Rename(const char* from, const char* to) override {
    if (const Fault* fault = Next(Call::Rename)) return -fault->err;
    return real_.Rename(from, to);
  }
  int Unlink(const char* path) override {
    if (const Fault* fault = Next(Call::Unlink)) return -fault->err;
    return real_.Unlink(path);
  }
  int Linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) override {
    if (const Fault* fault = Next(Call::Linkat)) return -fault->err;
    return real_.Linkat(from_dir, from, to_dir, to, flags);
  }
  ssize_t Flistxattr(int fd, char* names, std::size_t size) override {
    if (const Fault* fault = Next(Call::Flistxattr)) return -fault->err;
    return real_.Flistxattr(fd, names, size);
  }
  ssize_t Fgetxattr(int fd, const char* name, void* value, std::size_t size) override {
    if (const Fault* fault = Next(Call::Fgetxattr)) return -fault->err;
    return real_.Fgetxattr(fd, name, value, size);
  }
  int Fsetxattr(int fd, const char* name, const void* value, std::size_t size) override {
    if (const Fault* fault = Next(Call::Fsetxattr)) return -fault->err;
    return real_.Fsetxattr(fd, name, value, size);
  }
  int Flock(int fd, int operation) override {
    flock_operations_.push_back(operation);
    if (const Fault* fault = Next(Call::Flock)) return -fault->err;
    return real_.Flock(fd, operation);
  }
  // The operation of every Flock, in order.
  const std::vector<int>& flock_operations() const { return flock_operations_; }

 private:
  struct Fault {
    int err;
    std::size_t bytes;
  };

  const Fault* Next(Call call) {
    sequence_.push_back(call);
    const int nth = ++counts_[call];
    if (const auto action = actions_.find({call, nth}); action != actions_.end()) action->second();
    const auto it = faults_.find({call, nth});
    return it == faults_.end() ? nullptr : &it->second;
  }

  common::FileSystem& real_;
  std::map<std::pair<Call, int>, Fault> faults_;
  std::map<std::pair<Call, int>, std::function<void()>> actions_;
  std::map<Call, int> counts_;
  std::vector<std::pair<int, mode_t>> opens_;
  std::vector<Call> sequence_;
  std::vector<std::size_t> write_sizes_;
  std::vector<std::pair<uid_t, gid_t>> owners_;
  std::vector<int> flock_operations_;
  std::set<int> open_fds_;
};

}  // namespace testkit
