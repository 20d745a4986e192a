// A console host for in-process tests: keys come from a script, standard output is collected,
// and the model is inspected directly.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "terminal/console_host.h"

namespace testkit {

class ScriptedKeys final : public terminal::KeySource {
 public:
  // Each byte of `text` becomes one Char key.
  void Type(std::string_view text);
  void Push(terminal::Key key) { keys_.push_back(key); }
  // Keys that arrive "at once" (typed ahead) are those before the next Wait mark.
  void Wait() { keys_.push_back(kWaitMark); }

  terminal::Key Next() override;
  std::optional<terminal::Key> Poll() override;
  void Discard() override;
  int waits() const { return waits_; }
  int discards() const { return discards_; }

 private:
  static constexpr terminal::Key kWaitMark{terminal::KeyKind::Unmapped, 0xFF, true, true, true};
  std::deque<terminal::Key> keys_;
  int waits_ = 0;
  int discards_ = 0;
};

class ScriptedHost final : public terminal::ConsoleHost {
 public:
  explicit ScriptedHost(bool stdin_console = true, bool stdout_console = true)
      : stdin_console_(stdin_console), stdout_console_(stdout_console) {}

  // Every later write to standard output fails with `err` (0: they succeed again).
  void FailStdout(int err) { stdout_error_ = err; }

  terminal::CellScreen& screen() override { return screen_; }
  terminal::KeySource& keyboard() override { return keyboard_; }
  terminal::KeySource& input() override { return stdin_console_ ? keyboard_ : stdin_; }
  bool stdin_is_console() const override { return stdin_console_; }
  bool stdout_is_console() const override { return stdout_console_; }
  bool stdout_is_terminal() const override { return stdout_console_; }
  int WriteStdout(std::string_view bytes) override {
    if (stdout_error_ == 0) stdout_ += bytes;
    return stdout_error_;
  }
  void Pause(int) override { ++pauses_; }
  void Flush() override {}

  ScriptedKeys& keys() { return stdin_console_ ? keyboard_ : stdin_; }
  ScriptedKeys& keyboard_keys() { return keyboard_; }
  const std::string& stdout_text() const { return stdout_; }
  int pauses() const { return pauses_; }

  // Row `row` (1-based) of the model as text (codes as bytes).
  std::string Row(int row) const;

 private:
  bool stdin_console_;
  bool stdout_console_;
  terminal::CellScreen screen_;
  ScriptedKeys keyboard_;
  ScriptedKeys stdin_;
  std::string stdout_;
  int stdout_error_ = 0;
  int pauses_ = 0;
};

}  // namespace testkit
