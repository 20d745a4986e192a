#include "terminal/tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "common/posix_call.h"
#include "common/signal_hold.h"
#include "terminal/emergency_restore.h"

namespace terminal {
namespace {

// Console state shared with the signal handlers. The saved modes, plain data, are written before
// the descriptor, and both before raw mode is on (g_raw), which is what a handler looks at first.
volatile std::sig_atomic_t g_fd = -1;
termios g_saved{};
volatile std::sig_atomic_t g_raw = 0;
volatile std::sig_atomic_t g_cursor_row = 0;
volatile std::sig_atomic_t g_cursor_col = 0;

// Async-signal-safe.
void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Async-signal-safe. A signal handled while the output drains (an ending signal is only noted
// during a hold, then returns) must not leave the modes unset.
bool SetModes(int fd, const termios& modes) {
  return common::RetryPosixCall([&] { return ::tcsetattr(fd, TCSADRAIN, &modes); }) == 0;
}

// Appends the decimal digits of `value` without allocating (signal handlers use it).
char* AppendNumber(char* out, int value) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

// At the end of the program the shell's prompt starts on a line of its own: a line break when
// the terminal's cursor is left anywhere but in the first column.
constexpr char LineBreak[] = "\r\n";

bool CursorInFirstColumn() {
  return g_cursor_col == 0;
}

// Async-signal-safe: resets attributes, shows the cursor with its default shape at the last
// noted position, ends its line when the program ends, and restores the saved terminal modes.
void GiveBack(bool program_ends) {
  if (!g_raw) return;
  char buffer[64];
  char* p = buffer;
  const char reset[] = "\x1b[0m\x1b[";
  for (const char* s = reset; *s; ++s) *p++ = *s;
  p = AppendNumber(p, g_cursor_row + 1);
  *p++ = ';';
  p = AppendNumber(p, g_cursor_col + 1);
  const char tail[] = "H\x1b[?25h\x1b[0 q";
  for (const char* s = tail; *s; ++s) *p++ = *s;
  if (program_ends && !CursorInFirstColumn()) {
    for (const char* s = LineBreak; *s; ++s) *p++ = *s;
  }
  WriteAll(g_fd, buffer, static_cast<std::size_t>(p - buffer));
  SetModes(g_fd, g_saved);
  g_raw = 0;
}

void ExitRestore() {
  detail::EmergencyRestore();
}

}  // namespace

namespace detail {

void EmergencyRestore() {
  GiveBack(true);
}

void RestoreWhileStopped() {
  GiveBack(false);
}

void ReenterRaw() {
  if (g_fd < 0 || g_raw) return;
  termios raw = g_saved;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (SetModes(g_fd, raw)) g_raw = 1;
}

}  // namespace detail

std::unique_ptr<Tty> Tty::OpenControlling() {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::unique_ptr<Tty>(new Tty(fd));
}

Tty::~Tty() {
  if (g_fd == fd_) {
    detail::EmergencyRestore();
    g_fd = -1;
  }
  ::close(fd_);
}

void Tty::EnterRaw() {
  if (::tcgetattr(fd_, &g_saved) != 0) return;
  g_fd = fd_;
  static bool registered = false;
  if (!registered) {
    std::atexit(ExitRestore);
    registered = true;
  }
  detail::ReenterRaw();
}

void Tty::Restore(std::string_view final_bytes) {
  if (!g_raw || g_fd != fd_) return;
  // An ending signal waits until the terminal is given back, so that its own restore finds
  // nothing to do instead of sending the line break a second time.
  const common::EndingSignalsHeld held;
  std::string bytes(final_bytes);
  if (!CursorInFirstColumn()) bytes += LineBreak;
  Write(bytes);
  SetModes(fd_, g_saved);
  g_raw = 0;
}

void Tty::Size(int& rows, int& cols) const {
  winsize ws{};
  rows = 25;
  cols = 80;
  if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  }
}

void Tty::Write(std::string_view bytes) const {
  WriteAll(fd_, bytes.data(), bytes.size());
}

bool Tty::IsSameTerminal(int stream_fd) const {
  // /dev/tty's own inode names no particular terminal, so ask the session instead: only the
  // controlling terminal reports the session it belongs to.
  return ::isatty(stream_fd) && ::tcgetsid(stream_fd) != -1 && ::tcgetsid(stream_fd) == ::getsid(0);
}

void Tty::NoteCursor(int row, int col) {
  g_cursor_row = row;
  g_cursor_col = col;
}

}  // namespace terminal
