// The real console host: the cell model mirrored to the controlling terminal in raw mode, keys
// from the keyboard or from a redirected standard input. Without a controlling terminal the
// model alone is kept (nothing is drawn).
#pragma once

#include <memory>
#include <optional>

#include "terminal/console_host.h"
#include "terminal/key_reader.h"
#include "terminal/renderer.h"
#include "terminal/tty.h"

namespace terminal {

class TtyHost final : public ConsoleHost {
 public:
  // Opens the controlling terminal if there is one, switches it to raw mode, installs the
  // signal handlers and finds out which standard streams are the console.
  static std::unique_ptr<TtyHost> Start();
  ~TtyHost() override;

  bool has_terminal() const { return tty_ != nullptr; }
  // The controlling terminal's TERM names a terminfo entry without cursor addressing, which a
  // screen cannot be drawn on: the terminal was left alone (no raw mode, no signal handlers)
  // and the program is to end with CannotDrawMessage.
  bool cannot_draw() const { return cannot_draw_; }
  // False when standard input is closed.
  bool stdin_readable() const { return stdin_readable_; }

  CellScreen& screen() override { return screen_; }
  KeySource& keyboard() override;
  KeySource& input() override;
  bool stdin_is_console() const override { return stdin_is_console_; }
  bool stdout_is_console() const override { return stdout_is_console_; }
  int WriteStdout(std::string_view bytes) override;
  void Pause(int ms) override;
  void Flush() override;

  // Brings the terminal up to date and gives it back as it was found; the screen stays.
  void Finish();

 private:
  class Source;
  TtyHost() = default;
  void Redraw();
  // Tells the signal paths where the terminal now shows the cursor.
  void NoteCursor() const;

  std::unique_ptr<Tty> tty_;
  CellScreen screen_;
  Renderer renderer_;
  std::unique_ptr<Source> keyboard_;
  std::unique_ptr<Source> stdin_;
  bool stdin_is_console_ = false;
  bool stdout_is_console_ = false;
  bool stdin_readable_ = true;
  bool finished_ = false;
  bool cannot_draw_ = false;
};

// What a program that cannot draw its screen says after its name and ": ", as full-screen tools
// do on such a terminal.
inline constexpr const char* CannotDrawMessage =
    "the terminal cannot move the cursor (its terminfo entry has no cup); set TERM to its type\n";

}  // namespace terminal
