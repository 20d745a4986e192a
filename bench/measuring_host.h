// A console host for in-process byte budgets: the real screens and renderer at 80x25 against a
// scripted keyboard, no terminal needed. Each wait for a key closes one measured step, which
// keeps the bytes sent during it, the screen it left and what a full repaint of that screen
// would send.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/console_host.h"
#include "terminal/renderer.h"

namespace bench {

// `keys` typed `times` times over, as a host is given them.
inline std::string Repeat(const std::string& keys, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += keys;
  return out;
}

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
  int WriteStdout(std::string_view) override { return 0; }
  void Pause(int) override { Flush(); }
  void Flush() override { sent_.back() += renderer_.Update(screen_); }

  terminal::Key Next() override {
    Flush();
    CloseStep();
    if (keys_.empty()) return terminal::Key{terminal::KeyKind::EndOfInput};
    const char c = keys_.front();
    keys_.pop_front();
    return terminal::CharKey(static_cast<std::uint8_t>(c));
  }
  std::optional<terminal::Key> Poll() override { return std::nullopt; }
  void Discard() override {}

  std::size_t Finish() { return renderer_.Finish(screen_).size(); }
  // Bytes sent in each step; the last one is still open.
  const std::vector<std::string>& sent() const { return sent_; }
  // The screen as each closed step left it.
  const std::vector<terminal::CellScreen>& screens() const { return screens_; }
  // The bytes that Invalidate and Update would send for that screen instead.
  const std::vector<std::size_t>& repaints() const { return repaints_; }

 private:
  void CloseStep() {
    screens_.push_back(screen_);
    terminal::Renderer fresh = renderer_;
    terminal::CellScreen copy = screen_;
    fresh.Invalidate();
    repaints_.push_back(fresh.Update(copy).size());
    sent_.emplace_back();
  }

  terminal::CellScreen screen_;
  terminal::Renderer renderer_;
  std::deque<char> keys_;
  std::vector<std::string> sent_{std::string()};
  std::vector<terminal::CellScreen> screens_;
  std::vector<std::size_t> repaints_;
};

}  // namespace bench
