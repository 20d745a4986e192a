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
};

}  // namespace terminal
