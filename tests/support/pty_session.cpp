#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace testkit {
namespace {

[[noreturn]] void Throw(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void RedirectInChild(const Redirect& r, int target, int open_flags, int report_fd) {
  if (!r.path.empty()) {
    int fd = open(r.path.c_str(), open_flags, 0666);
    if (fd < 0) detail::FailChild(report_fd);
    dup2(fd, target);
    close(fd);
  } else if (r.fd >= 0) {
    dup2(r.fd, target);
  }
}

// Written through the slave after the child has been reaped: the master yields it only after
// everything the child wrote before it, so its arrival means the output is complete. Upper-case
// letters and digits only, so no output processing the program may have left on changes it.
constexpr std::string_view DrainMarker = "ZQXDRAINMARK7731QZX";

}  // namespace

PtySession::PtySession(const ChildSpec& child, const PtyOptions& options)
    : rows_(options.rows), cols_(options.cols), term_(options.rows, options.cols) {
  try {
    Start(child, options);
  } catch (...) {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    throw;
  }
}

void PtySession::Start(const ChildSpec& child, const PtyOptions& options) {
  struct winsize ws = {};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) Throw("openpty");
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, O_NONBLOCK);
  if (!options.echo || !options.key_signals) {
    struct termios quiet = {};
    if (tcgetattr(slave_, &quiet) != 0) Throw("tcgetattr");
    if (!options.echo) {
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOKE);
    }
    if (!options.key_signals) quiet.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    if (tcsetattr(slave_, TCSANOW, &quiet) != 0) Throw("tcsetattr");
  }
  if (tcgetattr(slave_, &initial_modes_) != 0) Throw("tcgetattr");
  char slave_name[128];
  if (ttyname_r(slave_, slave_name, sizeof slave_name) != 0) Throw("ttyname_r");

  const detail::ExecImage image(child, {{"TERM", "xterm-256color"}});
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) Throw("pipe2");

  pid_ = fork();
  if (pid_ < 0) {
    close(report[0]);
    close(report[1]);
    Throw("fork");
  }
  if (pid_ == 0) {
    // Its own session with the pty as controlling terminal, opened afresh so the child's file
    // description (and any O_NONBLOCK it sets) is not the one the test holds.
    setsid();
    int tty = open(slave_name, O_RDWR);
    if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) detail::FailChild(report[1]);
    for (int fd = 0; fd < 3; ++fd) dup2(tty, fd);
    if (tty > 2) close(tty);
    RedirectInChild(options.stdin_from, 0, O_RDONLY, report[1]);
    RedirectInChild(options.stdout_to, 1, O_WRONLY | O_CREAT | O_TRUNC, report[1]);
    RedirectInChild(options.stderr_to, 2, O_WRONLY | O_CREAT | O_TRUNC, report[1]);
    detail::ExecChild(child, image, report[1]);
  }
  close(report[1]);
  const int err = detail::ReadExecReport(report[0]);
  close(report[0]);
  if (err != 0) {
    detail::KillAndReap(pid_);
    ended_ = true;
    throw std::system_error(err, std::generic_category(), "cannot start " + child.argv.at(0));
  }
  pidfd_ = detail::OpenPidFd(pid_);
  fcntl(slave_, F_SETFL, O_NONBLOCK);  // the marker write must never block the test
}

PtySession::~PtySession() {
  if (!ended_ && pid_ > 0) detail::KillAndReap(pid_);
  if (pidfd_ >= 0) close(pidfd_);
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtySession::Feed(const char* data, size_t len) {
  raw_.append(data, len);
  term_.Feed(std::string_view(data, len));
  // Answers to the program's queries (cursor position, device attributes) go back to it.
  pending_input_ += term_.TakeReplies();
  FlushPending();
}

void PtySession::FlushPending() {
  while (!pending_input_.empty()) {
    ssize_t n = write(master_, pending_input_.data(), pending_input_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the pty's input queue is full; Pump retries when it has room
    pending_input_.erase(0, static_cast<size_t>(n));
  }
}

void PtySession::Pump(milliseconds wait) {
  struct pollfd fds[2] = {{hung_up_ ? -1 : master_,
                           static_cast<short>(POLLIN | (pending_input_.empty() ? 0 : POLLOUT)), 0},
                          {ended_ ? -1 : pidfd_, POLLIN, 0}};
  int r = poll(fds, 2, static_cast<int>(std::max<long>(0, wait.count())));
  if (r < 0 && errno != EINTR) Throw("poll");
  if (r <= 0) return;
  if (fds[0].revents & POLLIN) {
    char buf[8192];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) Feed(buf, static_cast<size_t>(n));
  }
  if (fds[0].revents & POLLOUT) FlushPending();
  if (fds[1].revents != 0 && detail::TryReap(pid_, status_, &peak_rss_kb_)) OnEnded();
}

void PtySession::OnEnded() {
  ended_ = true;
  pending_input_.clear();          // nobody is left to read it
  if (!hung_up_) DrainAfterEnd();  // a hung-up terminal carries nothing more
}

void PtySession::DrainAfterEnd() {
  // Bytes typed after the program gave the terminal back may have stopped its output (^S with
  // IXON on again); the marker must still get through.
  tcflow(slave_, TCOON);
  size_t sent = 0;
  std::string tail;
  const auto deadline = Clock::now() + DefaultTimeout;
  while (tail.find(DrainMarker) == std::string::npos) {
    if (sent < DrainMarker.size()) {
      // Fails only while the pty's buffer towards the master is full, so output is waiting.
      ssize_t w = write(slave_, DrainMarker.data() + sent, DrainMarker.size() - sent);
      if (w > 0) sent += static_cast<size_t>(w);
    }
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    struct pollfd pfd = {master_, POLLIN, 0};
    int r = poll(&pfd, 1, static_cast<int>(std::min<long>(left.count(), 200)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    if (r == 0) {
      // Typed bytes the line discipline takes in only now may have stopped the output again.
      tcflow(slave_, TCOON);
      continue;
    }
    char buf[8192];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) tail.append(buf, static_cast<size_t>(n));
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;  // the terminal is gone
  }
  if (auto at = tail.find(DrainMarker); at != std::string::npos) {
    tail.erase(at, DrainMarker.size());
  } else {
    ADD_FAILURE() << "the program's last output did not arrive in time";
  }
  if (!tail.empty()) Feed(tail.data(), tail.size());
}

std::string PtySession::RowText(int row) const {
  if (row < 1 || row > rows_) throw std::out_of_range("row " + std::to_string(row));
  return term_.RowText(row - 1);
}

std::string PtySession::RowTextTrimmed(int row) const {
  std::string text = RowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

ScreenCell PtySession::Cell(int row, int col) const {
  if (row < 1 || row > rows_ || col < 1 || col > cols_) {
    throw std::out_of_range("cell " + std::to_string(row) + "," + std::to_string(col));
  }
  const VtermScreen::CellView cell = term_.Cell(row - 1, col - 1);
  ScreenCell out;
  out.glyph = cell.ch;
  out.written = cell.ch != 0;
  out.fg = cell.fg_default ? DefaultColour : cell.fg >= 0 ? cell.fg : DirectColour;
  out.bg = cell.bg_default ? DefaultColour : cell.bg >= 0 ? cell.bg : DirectColour;
  out.blink = cell.blink;
  out.bold = cell.bold;
  out.reverse = cell.reverse;
  return out;
}

CursorState PtySession::Cursor() const {
  CursorState out;
  out.row = term_.cursor_row() + 1;
  out.col = term_.cursor_col() + 1;
  out.visible = term_.cursor_visible();
  out.blinking = term_.cursor_blinking();
  const int shape = term_.cursor_shape();
  out.shape = shape == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? CursorShape::Underline
              : shape == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::Bar
                                                         : CursorShape::Block;
  return out;
}

std::string PtySession::ScreenDump() const {
  std::ostringstream os;
  for (int row = 1; row <= rows_; ++row) {
    os << (row < 10 ? " " : "") << row << "|" << RowText(row) << "|\n";
  }
  const CursorState c = Cursor();
  os << "cursor at row " << c.row << ", column " << c.col << (c.visible ? ", visible" : ", hidden")
     << "; program " << (ended_ ? "ended with " + status_.ToString() : std::string("running"))
     << "; " << raw_.size() << " bytes received";
  return os.str();
}

struct termios PtySession::Modes() const {
  struct termios t = {};
  if (tcgetattr(slave_, &t) != 0) Throw("tcgetattr");
  return t;
}

void PtySession::Send(std::string_view bytes) {
  if (ended_ || hung_up_) return;
  pending_input_.append(bytes);
  FlushPending();
  const auto deadline = Clock::now() + DefaultTimeout;
  while (!pending_input_.empty() && !ended_) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      ADD_FAILURE() << "the program did not take " << pending_input_.size() << " bytes of input\n"
                    << ScreenDump();
      pending_input_.clear();
      return;
    }
    Pump(left);
  }
}

void PtySession::Resize(int rows, int cols) {
  struct winsize ws = {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  if (ioctl(master_, TIOCSWINSZ, &ws) != 0) Throw("TIOCSWINSZ");
  rows_ = rows;
  cols_ = cols;
  term_.Resize(rows, cols);
}

void PtySession::HangUp(bool keep_master) {
  hung_up_ = true;
  pending_input_.clear();
  if (keep_master) {
    if (ioctl(slave_, TIOCVHANGUP) != 0) Throw("TIOCVHANGUP");
    return;
  }
  close(master_);
  master_ = -1;  // poll() passes over a negative descriptor
}

void PtySession::Signal(int sig) {
  if (!ended_) kill(pid_, sig);
}

testing::AssertionResult PtySession::WaitFor(const std::function<bool(const PtySession&)>& done,
                                             std::string_view what, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    if (done(*this)) return testing::AssertionSuccess();
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (ended_ || left.count() <= 0) break;
    Pump(left);
  }
  return testing::AssertionFailure()
         << (ended_ ? "the program ended before " : "timed out waiting for ") << what << "\n"
         << ScreenDump();
}

testing::AssertionResult PtySession::WaitForText(int row, std::string_view text,
                                                 milliseconds timeout) {
  std::ostringstream what;
  what << "\"" << text << "\" on row " << row;
  return WaitFor(
      [&](const PtySession& s) { return s.RowText(row).find(text) != std::string::npos; },
      what.str(), timeout);
}

bool PtySession::Contains(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row) {
    if (RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

testing::AssertionResult PtySession::WaitForScreenContains(std::string_view text,
                                                           milliseconds timeout) {
  std::string what(1, '"');  // built step by step: GCC 12 misreads "literal" + string at -O3
  what += text;
  what += "\" anywhere on the screen";
  return WaitFor([&](const PtySession& s) { return s.Contains(text); }, what, timeout);
}

ProcessStatus PtySession::WaitExit(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!ended_) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return ProcessStatus::TimedOut();
    Pump(left);
  }
  return status_;
}

}  // namespace testkit
