// A fresh, empty directory for one test, removed with everything in it when the test is done.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testkit {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  // Whole-file helpers for fixtures; a failure is a test failure (thrown, so it cannot pass).
  void Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// A fresh TempDir that is the current directory while this lives (the in-process runs of the
// editor work on QUESTION.DAT there); the old current directory comes back afterwards.
class InTempDir {
 public:
  InTempDir() : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  ~InTempDir() { std::filesystem::current_path(old_); }
  InTempDir(const InTempDir&) = delete;
  InTempDir& operator=(const InTempDir&) = delete;

  const TempDir& dir() const { return dir_; }

 private:
  std::filesystem::path old_;
  TempDir dir_;
};

// The file of a Unix socket bound at `path` (the socket itself closed), for tests of what is not
// a regular file; a failure is thrown.
void MakeSocket(const std::filesystem::path& path);

}  // namespace testkit
