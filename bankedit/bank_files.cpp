#include "bankedit/bank_files.h"

#include <fcntl.h>
#include <signal.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace bankedit {
namespace {

// Never wait on a FIFO or a device, never take a terminal as ours, never leak into a child.
constexpr int ReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int NewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
// A new bank gets ordinary attributes: the umask decides.
constexpr mode_t NewFileMode = 0666;
constexpr std::string_view NameLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int NameAttempts = 100;
constexpr std::size_t ChunkSize = 64 * 1024;

FileFailure Failure(std::string_view file, int err) {
  return {std::string(file), std::strerror(err)};
}

// The signals that would end the run: held back while a new bank exists, so that it is either
// renamed into place or removed before the program ends by one of them.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
      sigaddset(&held, sig);
    }
    sigprocmask(SIG_BLOCK, &held, &old_);
  }
  ~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

FileFailure TooLarge(std::string_view file, std::size_t limit) {
  return {std::string(file), "larger than " + std::to_string(limit >> 20) +
                                 " MiB, far more than a bank of 500 questions; nothing done"};
}

// Reads from `fd` to its end, positioned (a regular file) or from where it stands (a stream),
// giving up once more than `limit` bytes have come.
std::optional<FileFailure> ReadAll(FileSystem& fs, int fd, bool positioned, std::string_view shown,
                                   std::string& bytes, std::size_t limit) {
  bytes.clear();
  std::array<char, ChunkSize> chunk;
  for (;;) {
    const ssize_t got =
        positioned ? fs.Pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(bytes.size()))
                   : fs.Read(fd, chunk.data(), chunk.size());
    if (got < 0) return Failure(shown, static_cast<int>(-got));
    if (got == 0) return std::nullopt;
    if (bytes.size() + static_cast<std::size_t>(got) > limit) {
      bytes.clear();
      return TooLarge(shown, limit);
    }
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

std::string Directory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ShownName(std::string_view name) {
  std::string shown;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string FormatFailure(const FileFailure& failure) {
  return "bankedit: " + ShownName(failure.file) + ": " + failure.what + "\n";
}

std::optional<FileFailure> ReadBank(FileSystem& fs, const std::string& path, BankFile& bank) {
  bank = BankFile{};
  struct stat info {};
  const int found = fs.Stat(path.c_str(), &info);
  if (found == -ENOENT) return std::nullopt;
  if (found < 0) return Failure(path, -found);
  if (!S_ISREG(info.st_mode)) return FileFailure{path, "Not a regular file"};
  const int fd = fs.Open(path.c_str(), ReadFlags, 0);
  if (fd < 0) return Failure(path, -fd);
  // Looked at again through the descriptor: the path may have changed since the first look.
  std::optional<FileFailure> failure;
  if (const int described = fs.Fstat(fd, &bank.info); described < 0) {
    failure = Failure(path, -described);
  } else if (!S_ISREG(bank.info.st_mode)) {
    failure = FileFailure{path, "Not a regular file"};
  } else if (static_cast<std::uintmax_t>(bank.info.st_size) > MaxBankBytes) {
    failure = TooLarge(path, MaxBankBytes);
  } else {
    failure = ReadAll(fs, fd, true, path, bank.bytes, MaxBankBytes);
  }
  fs.Close(fd);  // opened for reading only: its close has nothing to report
  bank.exists = !failure;
  return failure;
}

std::optional<FileFailure> ReadStream(FileSystem& fs, int fd, std::string_view shown,
                                      std::string& bytes, std::size_t limit) {
  return ReadAll(fs, fd, false, shown, bytes, limit);
}

std::optional<FileFailure> WriteStream(FileSystem& fs, int fd, std::string_view shown,
                                       std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = fs.Write(fd, bytes.data(), bytes.size());
    if (put < 0) return Failure(shown, static_cast<int>(-put));
    if (put == 0) return Failure(shown, ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return std::nullopt;
}

std::optional<FileFailure> ReplaceBank(FileSystem& fs, const std::string& path,
                                       std::string_view bytes, const BankFile& old) {
  const EndingSignalsHeld held;
  std::minstd_rand letters(std::random_device{}());
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < NameAttempts && fd < 0; ++attempt) {
    temporary = Directory(path) + "." + BaseName(path) + ".";
    for (int i = 0; i < 6; ++i) temporary += NameLetters[letters() % NameLetters.size()];
    fd = fs.Open(temporary.c_str(), NewFileFlags, NewFileMode);
    if (fd < 0 && fd != -EEXIST) return Failure(path, -fd);
  }
  if (fd < 0) return Failure(path, EEXIST);

  // Every step after the create: a failure removes the new file and names the bank.
  const auto give_up = [&](int err) {
    if (fd >= 0) fs.Close(fd);
    fs.Unlink(temporary.c_str());
    return Failure(path, err);
  };
  if (old.exists) {
    // The owner first: changing it clears the set-id bits. Only root may give a file away, and a
    // refusal there must not stop the import.
    fs.Fchown(fd, old.info.st_uid, old.info.st_gid);
    if (const int changed = fs.Fchmod(fd, old.info.st_mode & 07777); changed < 0) {
      return give_up(-changed);
    }
  }
  off_t written = 0;
  while (static_cast<std::size_t>(written) < bytes.size()) {
    const std::size_t left = bytes.size() - static_cast<std::size_t>(written);
    const ssize_t put = fs.Pwrite(fd, bytes.data() + written, left, written);
    if (put < 0) return give_up(static_cast<int>(-put));
    if (put == 0) return give_up(ENOSPC);
    written += put;
  }
  if (const int synced = fs.Fsync(fd); synced < 0) return give_up(-synced);
  const int closed = fs.Close(fd);
  fd = -1;
  if (closed < 0) return give_up(-closed);
  if (const int renamed = fs.Rename(temporary.c_str(), path.c_str()); renamed < 0) {
    return give_up(-renamed);
  }
  return std::nullopt;
}

}  // namespace bankedit
