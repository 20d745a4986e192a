#include "terminal/tty_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "common/signal_hold.h"
#include "terminal/signals.h"
#include "terminal/terminfo.h"

namespace terminal {

// A key source over a KeyReader; the terminal is brought up to date before every wait.
class TtyHost::Source final : public KeySource {
 public:
  Source(TtyHost& host, int fd, bool line_input) : host_(host), reader_(fd, line_input) {
    reader_.set_before_wait([this] { host_.Flush(); });
    reader_.set_on_resize([this] { host_.Redraw(); });
  }
  Key Next() override { return reader_.Next(); }
  std::optional<Key> Poll() override { return reader_.Poll(); }
  void Discard() override { reader_.DiscardTypedAhead(); }

 private:
  TtyHost& host_;
  KeyReader reader_;
};

std::unique_ptr<TtyHost> TtyHost::Start() {
  std::unique_ptr<TtyHost> host(new TtyHost());
  // Looked at before the terminal is opened, which could otherwise take a closed stream's place.
  host->stdin_readable_ = ::fcntl(STDIN_FILENO, F_GETFL) != -1;
  host->tty_ = Tty::OpenControlling();
  const TerminalFacts facts = DescribeTerminal(std::getenv("TERM"));
  if (host->tty_ && facts.described && !facts.addresses_cursor) {
    // Left as it was found: the program says so and ends.
    host->tty_.reset();
    host->cannot_draw_ = true;
    return host;
  }
  InstallSignalHandlers();
  if (host->tty_) {
    host->stdin_is_console_ = host->tty_->IsSameTerminal(STDIN_FILENO);
    host->stdout_is_console_ = host->tty_->IsSameTerminal(STDOUT_FILENO);
    host->tty_->EnterRaw();
    int rows = 0;
    int cols = 0;
    host->tty_->Size(rows, cols);
    host->renderer_.SetTerminalSize(rows, cols);
    host->renderer_.SetBackgroundColorErase(facts.background_color_erase);
    host->keyboard_ = std::make_unique<Source>(*host, host->tty_->fd(), false);
  }
  if (!host->stdin_is_console_) host->stdin_ = std::make_unique<Source>(*host, STDIN_FILENO, true);
  return host;
}

TtyHost::~TtyHost() {
  Finish();
}

KeySource& TtyHost::keyboard() {
  // Without a terminal the only keys there are come from standard input.
  return keyboard_ ? *keyboard_ : *stdin_;
}

KeySource& TtyHost::input() {
  return stdin_ ? *stdin_ : *keyboard_;
}

int TtyHost::WriteStdout(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;  // no progress: the device takes nothing more
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

void TtyHost::Flush() {
  if (!tty_ || finished_) {
    screen_.pending_bells = 0;
    return;
  }
  const std::string bytes = renderer_.Update(screen_);
  NoteCursor();
  if (bytes.empty()) return;
  const common::EndingSignalsHeld held;  // a signal must not cut an escape sequence in half
  tty_->Write(bytes);
}

void TtyHost::NoteCursor() const {
  const Renderer::Position cursor = renderer_.cursor_on_terminal();
  Tty::NoteCursor(cursor.row, cursor.col);
}

void TtyHost::Redraw() {
  if (!tty_) return;
  int rows = 0;
  int cols = 0;
  tty_->Size(rows, cols);
  renderer_.SetTerminalSize(rows, cols);
  renderer_.Invalidate();
  Flush();
}

void TtyHost::Pause(int ms) {
  Flush();
  timespec delay{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

void TtyHost::Finish() {
  if (finished_) return;
  finished_ = true;
  if (!tty_) return;
  const std::string bytes = renderer_.Finish(screen_);
  NoteCursor();
  tty_->Restore(bytes);
}

}  // namespace terminal
