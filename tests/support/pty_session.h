// Runs a program on a pseudo-terminal and reads what a real terminal would show, through an
// independent emulator (libvterm). Rows and columns are 1-based, as in the programs' documents.
//
// The pty's slave side stays open in the test as well, so its modes can be read before and after
// the program runs; because of that the end of output is found by a marker written through the
// slave after the child has been reaped, not by EOF on the master.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tests/support/child_process.h"
#include "tests/support/vterm_screen.h"

namespace testkit {

// A standard stream of the child moved off the pty; the pty stays its controlling terminal.
struct Redirect {
  std::string path;  // opened by the child (read for stdin; created/truncated 0666 for output)
  int fd = -1;       // or a descriptor of the test's (a pipe end, say), duplicated into the child
  bool active() const { return fd >= 0 || !path.empty(); }
};

struct PtyOptions {
  int rows = 25;
  int cols = 80;
  Redirect stdin_from;
  Redirect stdout_to;
  Redirect stderr_to;
  // The terminal's echo before the program starts (and so after it has given the terminal
  // back): off where bytes still in flight as the program ends would be echoed after its last
  // output.
  bool echo = true;
  // Whether the interrupt, quit and suspend keys make signals before the program starts and after
  // it has given the terminal back: off where a key still in flight as the program ends would
  // otherwise signal it in its last moments.
  bool key_signals = true;
};

// Colour of a cell: a palette index 0-255, or one of these.
inline constexpr int DefaultColour = -1;  // the terminal's own default, never a DOS colour
inline constexpr int DirectColour = -2;   // 24-bit colour

struct ScreenCell {
  char32_t glyph = 0;    // first code point; 0 when the cell holds no character
  bool written = false;  // false for a cell never drawn (or erased): it holds no character
  int fg = DefaultColour;
  int bg = DefaultColour;
  bool blink = false;
  bool bold = false;
  bool reverse = false;  // not applied to fg/bg
};

enum class CursorShape { Block, Underline, Bar };

struct CursorState {
  int row = 1;
  int col = 1;
  bool visible = true;
  CursorShape shape = CursorShape::Block;
  bool blinking = true;
};

class PtySession {
 public:
  // Starts child.argv[0] with TERM=xterm-256color (child.env may override) on a new pty of
  // options.rows x options.cols. Throws if the program cannot be started.
  explicit PtySession(const ChildSpec& child, const PtyOptions& options = {});
  ~PtySession();  // kills the child if it still runs, and reaps it
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t pid() const { return pid_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // The screen as read so far (call a Wait* first so it is up to date).
  std::string RowText(int row) const;  // UTF-8, full width; cells with no character as blanks
  std::string RowTextTrimmed(int row) const;  // the same without trailing blanks
  ScreenCell Cell(int row, int col) const;
  CursorState Cursor() const;
  bool Contains(std::string_view text) const;  // on any row, now
  int BellCount() const { return term_.bells(); }
  const VtermScreen& terminal() const { return term_; }  // 0-based, for the screen oracle
  const std::string& Raw() const { return raw_; }        // every byte the program wrote to the pty
  std::string ScreenDump() const;  // rows, cursor and process state, for messages

  // The pty's modes when it was opened, and now.
  const struct termios& InitialModes() const { return initial_modes_; }
  struct termios Modes() const;

  void Send(std::string_view bytes);  // keys; waits until the pty has taken them all
  void Resize(int rows, int cols);    // the kernel sends SIGWINCH to the foreground group
  void Signal(int sig);
  // The terminal hangs up: the master closed (the terminal emulator has gone), or, with
  // `keep_master`, the slave hung up by the kernel (vhangup) while the master stays open.
  // Nothing more is read or typed; WaitExit still reaps the program.
  void HangUp(bool keep_master = false);

  // Reads output until `done` holds on the screen. On timeout (or when the program ends first)
  // the result is a failure whose message shows the screen.
  testing::AssertionResult WaitFor(const std::function<bool(const PtySession&)>& done,
                                   std::string_view what = "condition",
                                   milliseconds timeout = DefaultTimeout);
  testing::AssertionResult WaitForText(int row, std::string_view text,
                                       milliseconds timeout = DefaultTimeout);
  testing::AssertionResult WaitForScreenContains(std::string_view text,
                                                 milliseconds timeout = DefaultTimeout);

  // Reads output until the program has ended and all it wrote is on the screen.
  // Returns ProcessStatus::TimedOut() if it is still running after `timeout`.
  ProcessStatus WaitExit(milliseconds timeout = DefaultTimeout);
  bool ended() const { return ended_; }
  // The program's peak resident memory, known once it has ended.
  long peak_rss_kb() const { return peak_rss_kb_; }

 private:
  void Start(const ChildSpec& child, const PtyOptions& options);
  // One poll round of at most `wait`: reads output, writes pending input, notices the child's end.
  void Pump(milliseconds wait);
  void Feed(const char* data, size_t len);
  void FlushPending();
  void OnEnded();
  void DrainAfterEnd();

  int rows_;
  int cols_;
  int master_ = -1;
  int slave_ = -1;
  int pidfd_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  bool hung_up_ = false;
  long peak_rss_kb_ = 0;
  ProcessStatus status_;
  struct termios initial_modes_ = {};
  VtermScreen term_;
  std::string raw_;
  std::string pending_input_;
};

}  // namespace testkit
