// A console host for the benches: runs the real screens in-process against a scripted keyboard
// and records, at each wait for a key, the bytes the renderer sent since the previous wait and
// the cell model as it then stood. No terminal needed.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/console_host.h"
#include "terminal/renderer.h"

namespace bench {

class MeasuringHost final : public terminal::ConsoleHost, public terminal::KeySource {
 public:
  explicit MeasuringHost(std::string_view keys, int rows = terminal::Rows,
                         int cols = terminal::Cols)
      : keys_(keys.begin(), keys.end()) {
    renderer_.SetTerminalSize(rows, cols);
  }

  terminal::CellScreen& screen() override { return screen_; }
  terminal::KeySource& keyboard() override { return *this; }
  terminal::KeySource& input() override { return *this; }
  bool stdin_is_console() const override { return true; }
  bool stdout_is_console() const override { return true; }
  bool stdout_is_terminal() const override { return true; }
  int WriteStdout(std::string_view) override { return 0; }
  void Pause(int) override { Flush(); }
  void Flush() override { sent_.back() += renderer_.Update(screen_); }

  // Each wait for a key closes one measured step.
  terminal::Key Next() override {
    Flush();
    screens_.push_back(screen_);
    sent_.emplace_back();
    if (keys_.empty()) return terminal::Key{terminal::KeyKind::EndOfInput};
    const char c = keys_.front();
    keys_.pop_front();
    return terminal::CharKey(static_cast<std::uint8_t>(c));
  }
  std::optional<terminal::Key> Poll() override { return std::nullopt; }
  void Discard() override {}

  std::size_t Finish() { return renderer_.Finish(screen_).size(); }
  // sent()[i]: the bytes up to the i-th wait for a key, where the model was screens()[i].
  const std::vector<std::string>& sent() const { return sent_; }
  const std::vector<terminal::CellScreen>& screens() const { return screens_; }

 private:
  terminal::CellScreen screen_;
  terminal::Renderer renderer_;
  std::deque<char> keys_;
  std::vector<std::string> sent_{std::string()};
  std::vector<terminal::CellScreen> screens_;
};

}  // namespace bench
