// What a program's console layer needs from its host: the cell model it draws into, sources of
// keys, standard output, and which standard streams are the console. The real host mirrors the
// model to the terminal; tests use a scripted one.
#pragma once

#include <optional>
#include <string_view>

#include "terminal/cell_screen.h"
#include "terminal/key.h"

namespace terminal {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits for the next key (the host brings the terminal up to date first).
  virtual Key Next() = 0;
  // The next key if one has already arrived, without waiting.
  virtual std::optional<Key> Poll() = 0;
  // Throws away every key typed ahead.
  virtual void Discard() = 0;
};

class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;
  virtual CellScreen& screen() = 0;
  // The keyboard of the controlling terminal.
  virtual KeySource& keyboard() = 0;
  // Where typed lines come from: standard input when it is redirected, else the keyboard.
  virtual KeySource& input() = 0;
  virtual bool stdin_is_console() const = 0;
  virtual bool stdout_is_console() const = 0;
  // Plain bytes to standard output (used when it is redirected, and for reports). 0 when all of
  // them were written, else the errno of the write that failed.
  [[nodiscard]] virtual int WriteStdout(std::string_view bytes) = 0;
  // Brings the terminal up to date, then waits about `ms` milliseconds.
  virtual void Pause(int ms) = 0;
  // Brings the terminal up to date.
  virtual void Flush() = 0;
};

}  // namespace terminal
