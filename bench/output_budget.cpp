// Prints what the terminal receives for the start menu: the first draw, one typed character,
// Enter with a redraw after a refused answer, and the closing bytes. Runs the real screens and
// renderer in-process against a scripted keyboard; no terminal needed.
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "bankedit/editor.h"
#include "bankedit/file_system.h"
#include "terminal/renderer.h"

namespace {

class MeasuringHost final : public terminal::ConsoleHost, public terminal::KeySource {
 public:
  explicit MeasuringHost(std::string keys) : keys_(keys.begin(), keys.end()) {
    renderer_.SetTerminalSize(25, 80);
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
    sent_.emplace_back();
    if (keys_.empty()) return terminal::Key{terminal::KeyKind::EndOfInput};
    const char c = keys_.front();
    keys_.pop_front();
    return terminal::CharKey(static_cast<std::uint8_t>(c));
  }
  std::optional<terminal::Key> Poll() override { return std::nullopt; }
  void Discard() override {}

  std::size_t Finish() { return renderer_.Finish(screen_).size(); }
  const std::vector<std::string>& sent() const { return sent_; }

 private:
  terminal::CellScreen screen_;
  terminal::Renderer renderer_;
  std::deque<char> keys_;
  std::vector<std::string> sent_{std::string()};
};

}  // namespace

int main() {
  // "x" is refused by the start menu, which is drawn again; then "3" ends the program.
  MeasuringHost host("1x\r3\r");
  bankedit::RunEditor(host, bankedit::PosixFileSystem());
  const std::size_t finish = host.Finish();
  const std::vector<std::string>& sent = host.sent();
  const char* steps[] = {"first draw of the start menu",
                         "typing one character (\"1\")",
                         "typing a second character (\"x\")",
                         "Enter, start menu drawn again",
                         "typing \"3\"",
                         "Enter, end of the run"};
  std::printf("%-40s %8s\n", "step", "bytes");
  for (std::size_t i = 0; i < sent.size() && i < std::size(steps); ++i) {
    std::printf("%-40s %8zu\n", steps[i], sent[i].size());
  }
  std::printf("%-40s %8zu\n", "closing (reset, cursor, modes)", finish);
  return 0;
}
