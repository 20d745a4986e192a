#include "tests/support/scripted_host.h"

namespace testkit {

void ScriptedKeys::Type(std::string_view text) {
  for (unsigned char c : text) keys_.push_back(terminal::CharKey(c));
}

terminal::Key ScriptedKeys::Next() {
  while (!keys_.empty() && keys_.front() == kWaitMark) {
    keys_.pop_front();
    ++waits_;
  }
  if (keys_.empty()) return terminal::Key{terminal::KeyKind::EndOfInput};
  terminal::Key key = keys_.front();
  keys_.pop_front();
  return key;
}

std::optional<terminal::Key> ScriptedKeys::Poll() {
  if (keys_.empty() || keys_.front() == kWaitMark) return std::nullopt;
  terminal::Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void ScriptedKeys::Discard() {
  ++discards_;
  while (!keys_.empty() && !(keys_.front() == kWaitMark)) keys_.pop_front();
}

std::string ScriptedHost::Row(int row) const {
  std::string text;
  for (int col = 0; col < terminal::kCols; ++col) {
    text += static_cast<char>(screen_.at(row - 1, col).code);
  }
  return text;
}

}  // namespace testkit
