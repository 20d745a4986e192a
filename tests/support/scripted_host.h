// A console host for in-process tests: keys come from a script, standard output and standard
// error are collected, and the model is inspected directly.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/console_host.h"

namespace testkit {

class ScriptedKeys final : public terminal::KeySource {
 public:
  // `screen`: the model whose cursor each wait records (none: nothing recorded).
  explicit ScriptedKeys(const terminal::CellScreen* screen = nullptr) : screen_(screen) {}

  // Each byte of `text` becomes one Char key.
  void Type(std::string_view text);
  void Push(terminal::Key key);
  // Keys that arrive "at once" (typed ahead) are those before the next Wait mark.
  void Wait();
  // Runs `action` when the program reads past this point of the script (something happening in
  // the world between two keys, such as standard output breaking).
  void Then(std::function<void()> action);

  terminal::Key Next() override;
  std::optional<terminal::Key> Poll() override;
  void Discard() override;
  int waits() const { return waits_; }
  int discards() const { return discards_; }
  // The model's cursor at each call of Next(), in order: what the terminal shows during a wait.
  const std::vector<terminal::Cursor>& cursors_at_waits() const { return cursors_; }

 private:
  struct Entry {
    enum class Kind { Key, Wait, Action } kind;
    terminal::Key key{};
    std::function<void()> action;
  };
  // Runs the actions at the front; false when a wait mark or the end is reached.
  bool KeyAtFront();

  const terminal::CellScreen* screen_;
  std::deque<Entry> entries_;
  std::vector<terminal::Cursor> cursors_;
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
  int WriteStdout(std::string_view bytes) override {
    if (stdout_error_ == 0) stdout_ += bytes;
    return stdout_error_;
  }
  void Pause(int) override { ++pauses_; }
  void Flush() override {}

  // A sink for standard error, collected in stderr_text().
  std::function<void(std::string_view)> stderr_sink() {
    return [this](std::string_view text) { stderr_ += text; };
  }

  ScriptedKeys& keys() { return stdin_console_ ? keyboard_ : stdin_; }
  ScriptedKeys& keyboard_keys() { return keyboard_; }
  const std::string& stdout_text() const { return stdout_; }
  const std::string& stderr_text() const { return stderr_; }
  int pauses() const { return pauses_; }

  // Row `row` (1-based) of the model as text (codes as bytes).
  std::string Row(int row) const;

 private:
  bool stdin_console_;
  bool stdout_console_;
  terminal::CellScreen screen_;
  ScriptedKeys keyboard_{&screen_};
  ScriptedKeys stdin_{&screen_};
  std::string stdout_;
  std::string stderr_;
  int stdout_error_ = 0;
  int pauses_ = 0;
};

}  // namespace testkit
