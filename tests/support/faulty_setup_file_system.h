// A SetupFileSystem for unit tests: it passes every call on to the real one, except the calls told
// to fail with a given errno or, for Write, to store fewer bytes than asked. Records the size of
// every write request, the flags and mode of every open, the owners given, the descriptors still
// open.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "doorsetup/setup_file_system.h"
#include "doorsetup/setup_files.h"

namespace testkit {

enum class SetupCall { Stat, Open, Fstat, Fchown, Fchmod, Write, Fsync, Close, Rename, Unlink };

class FaultySetupFileSystem final : public doorsetup::SetupFileSystem {
 public:
  explicit FaultySetupFileSystem(
      doorsetup::SetupFileSystem& real = doorsetup::PosixSetupFileSystem())
      : real_(real) {}
  ~FaultySetupFileSystem() override {
    for (const int fd : open_fds_) real_.Close(fd);
  }

  // The nth call (from 1) of `call` fails with `err` without reaching the file system; a failing
  // Close still releases the descriptor.
  void FailAt(SetupCall call, int nth, int err) { faults_[{call, nth}] = Fault{err, 0}; }
  // The nth Write stores at most `bytes` bytes (0 makes it return 0).
  void ShortAt(int nth, std::size_t bytes) { faults_[{SetupCall::Write, nth}] = Fault{0, bytes}; }

  int Calls(SetupCall call) const {
    const auto it = counts_.find(call);
    return it == counts_.end() ? 0 : it->second;
  }
  const std::vector<std::size_t>& write_sizes() const { return write_sizes_; }
  const std::vector<std::pair<int, mode_t>>& opens() const { return opens_; }
  const std::set<int>& open_fds() const { return open_fds_; }
  // The owner and group of every Fchown, in order.
  const std::vector<std::pair<uid_t, gid_t>>& owners() const { return owners_; }

  int Stat(const char* path, struct stat* info) override {
    if (const Fault* fault = Next(SetupCall::Stat)) return -fault->err;
    return real_.Stat(path, info);
  }
  int Open(const char* path, int flags, mode_t mode) override {
    opens_.emplace_back(flags, mode);
    if (const Fault* fault = Next(SetupCall::Open)) return -fault->err;
    const int fd = real_.Open(path, flags, mode);
    if (fd >= 0) open_fds_.insert(fd);
    return fd;
  }
  int Fstat(int fd, struct stat* info) override {
    if (const Fault* fault = Next(SetupCall::Fstat)) return -fault->err;
    return real_.Fstat(fd, info);
  }
  int Fchown(int fd, uid_t owner, gid_t group) override {
    owners_.emplace_back(owner, group);
    if (const Fault* fault = Next(SetupCall::Fchown)) return -fault->err;
    return real_.Fchown(fd, owner, group);
  }
  int Fchmod(int fd, mode_t mode) override {
    if (const Fault* fault = Next(SetupCall::Fchmod)) return -fault->err;
    return real_.Fchmod(fd, mode);
  }
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    write_sizes_.push_back(count);
    const Fault* fault = Next(SetupCall::Write);
    if (fault && fault->err) return -fault->err;
    if (fault && fault->bytes == 0) return 0;
    return real_.Write(fd, buffer, fault ? std::min(count, fault->bytes) : count);
  }
  int Fsync(int fd) override {
    if (const Fault* fault = Next(SetupCall::Fsync)) return -fault->err;
    return real_.Fsync(fd);
  }
  int Close(int fd) override {
    const Fault* fault = Next(SetupCall::Close);
    open_fds_.erase(fd);
    const int result = real_.Close(fd);
    return fault ? -fault->err : result;
  }
  int Rename(const char* from, const char* to) override {
    if (const Fault* fault = Next(SetupCall::Rename)) return -fault->err;
    return real_.Rename(from, to);
  }
  int Unlink(const char* path) override {
    if (const Fault* fault = Next(SetupCall::Unlink)) return -fault->err;
    return real_.Unlink(path);
  }

 private:
  struct Fault {
    int err;
    std::size_t bytes;
  };

  const Fault* Next(SetupCall call) {
    const auto it = faults_.find({call, ++counts_[call]});
    return it == faults_.end() ? nullptr : &it->second;
  }

  doorsetup::SetupFileSystem& real_;
  std::map<std::pair<SetupCall, int>, Fault> faults_;
  std::map<SetupCall, int> counts_;
  std::vector<std::size_t> write_sizes_;
  std::vector<std::pair<int, mode_t>> opens_;
  std::vector<std::pair<uid_t, gid_t>> owners_;
  std::set<int> open_fds_;
};

}  // namespace testkit
