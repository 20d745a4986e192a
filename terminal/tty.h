// The controlling terminal: raw mode, its restore on every way out, its size, and the test
// whether a standard stream is this console.
#pragma once

#include <memory>
#include <string_view>

namespace terminal {

class Tty {
 public:
  // Opens the controlling terminal (/dev/tty); nullptr when the process has none.
  static std::unique_ptr<Tty> OpenControlling();
  ~Tty();
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  int fd() const { return fd_; }

  // Saves the terminal's modes and switches to raw mode (no echo, no canonical input, no
  // signals from keys, no CR/NL translation either way). The saved modes come back through
  // Restore, and through the signal and exit paths registered here.
  void EnterRaw();
  // Writes `final_bytes`, then a line break (CR LF) unless the cursor noted last (NoteCursor)
  // stands in the first column, so that the shell's prompt starts on a line of its own, and
  // puts the saved modes back. Safe to call more than once.
  void Restore(std::string_view final_bytes);

  // Rows and columns of the terminal (80x25 when it cannot tell).
  void Size(int& rows, int& cols) const;

  // Writes all of `bytes` (retrying short writes and EINTR); a hung-up terminal is ignored.
  void Write(std::string_view bytes) const;

  // True when `stream_fd` is a terminal and the same one as this controlling terminal.
  bool IsSameTerminal(int stream_fd) const;

  // Where the terminal shows the program's cursor (0-based, in the terminal's own rows and
  // columns, so a scrolled view counts), kept for the restore of the signal paths, which
  // cannot run the renderer, and for the line break at the end of every way out.
  static void NoteCursor(int row, int col);

 private:
  explicit Tty(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace terminal
