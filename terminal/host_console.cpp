#include "terminal/host_console.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "terminal/signals.h"

namespace terminal {

// A key source over a KeyReader; the terminal is brought up to date before every wait.
class HostConsole::Source final : public KeySource {
 public:
  Source(HostConsole& host, int fd, bool line_input) : host_(host), reader_(fd, line_input) {
    reader_.set_before_wait([this] { host_.Flush(); });
    reader_.set_on_resize([this] { host_.Redraw(); });
  }
  Key Next() override { return reader_.Next(); }
  std::optional<Key> Poll() override { return reader_.Poll(); }
  void Discard() override { reader_.DiscardTypedAhead(); }

 private:
  HostConsole& host_;
  KeyReader reader_;
};

std::unique_ptr<HostConsole> HostConsole::Start() {
  std::unique_ptr<HostConsole> host(new HostConsole());
  // Looked at before the terminal is opened, which could otherwise take a closed stream's place.
  host->stdin_readable_ = ::fcntl(STDIN_FILENO, F_GETFL) != -1;
  host->tty_ = Tty::OpenControlling();
  InstallSignalHandlers();
  if (host->tty_) {
    host->stdin_is_console_ = host->tty_->IsSameTerminal(STDIN_FILENO);
    host->stdout_is_console_ = host->tty_->IsSameTerminal(STDOUT_FILENO);
    host->tty_->EnterRaw();
    int rows = 0;
    int cols = 0;
    host->tty_->Size(rows, cols);
    host->renderer_.SetTerminalSize(rows, cols);
    host->keyboard_ = std::make_unique<Source>(*host, host->tty_->fd(), false);
  }
  if (!host->stdin_is_console_) host->stdin_ = std::make_unique<Source>(*host, STDIN_FILENO, true);
  return host;
}

HostConsole::~HostConsole() {
  Finish();
}

KeySource& HostConsole::keyboard() {
  // Without a terminal the only keys there are come from standard input.
  return keyboard_ ? *keyboard_ : *stdin_;
}

KeySource& HostConsole::input() {
  return stdin_ ? *stdin_ : *keyboard_;
}

void HostConsole::WriteStdout(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a closed or full standard output loses the text, not the run
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void HostConsole::Flush() {
  if (!tty_ || finished_) {
    screen_.pending_bells = 0;
    return;
  }
  const std::string bytes = renderer_.Update(screen_);
  Tty::NoteCursor(screen_.cursor.row, screen_.cursor.col);
  if (bytes.empty()) return;
  EndingDeferred guard;  // a signal must not cut an escape sequence in half
  tty_->Write(bytes);
}

void HostConsole::Redraw() {
  if (!tty_) return;
  int rows = 0;
  int cols = 0;
  tty_->Size(rows, cols);
  renderer_.SetTerminalSize(rows, cols);
  renderer_.Invalidate();
  Flush();
}

void HostConsole::Pause(int ms) {
  Flush();
  timespec delay{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

void HostConsole::Finish() {
  if (finished_) return;
  finished_ = true;
  if (!tty_) return;
  const std::string bytes = renderer_.Finish(screen_);
  Tty::NoteCursor(screen_.cursor.row, screen_.cursor.col);
  tty_->Restore(bytes);
}

}  // namespace terminal
