/*
 * Plays a test's script of keys, wait marks and actions to the program from one queue, front to
 * back. A blocking read steps over wait marks and counts them, while a poll or a discard stops at
 * a mark and leaves it there, which keeps typed-ahead keys apart from later ones. Actions run as
 * soon as a read finds them at the front.
 */
#include "tests/support/scripted_host.h"

namespace testkit {

void ScriptedKeys::Type(std::string_view text) {
  for (unsigned char c : text) Push(terminal::CharKey(c));
}

void ScriptedKeys::Push(terminal::Key key) {
  entries_.push_back({Entry::Kind::Key, key, {}});
}

void ScriptedKeys::Wait() {
  entries_.push_back({Entry::Kind::Wait, {}, {}});
}

void ScriptedKeys::Then(std::function<void()> action) {
  entries_.push_back({Entry::Kind::Action, {}, std::move(action)});
}

bool ScriptedKeys::KeyAtFront() {
  while (!entries_.empty() && entries_.front().kind == Entry::Kind::Action) {
    // Taken off the queue before it runs, so an action may itself add to the script.
    const std::function<void()> action = std::move(entries_.front().action);
    entries_.pop_front();
    action();
  }
  return !entries_.empty() && entries_.front().kind == Entry::Kind::Key;
}

terminal::Key ScriptedKeys::Next() {
  if (screen_ != nullptr) cursors_.push_back(screen_->cursor);
  while (!KeyAtFront() && !entries_.empty()) {
    entries_.pop_front();  // a wait mark: the program waits here for the next key
    ++waits_;
  }
  if (entries_.empty()) return terminal::Key{terminal::KeyKind::EndOfInput};
  const terminal::Key key = entries_.front().key;
  entries_.pop_front();
  return key;
}

std::optional<terminal::Key> ScriptedKeys::Poll() {
  if (!KeyAtFront()) return std::nullopt;
  const terminal::Key key = entries_.front().key;
  entries_.pop_front();
  return key;
}

void ScriptedKeys::Discard() {
  ++discards_;
  while (KeyAtFront()) entries_.pop_front();
}

std::string ScriptedHost::Row(int row) const {
  std::string text;
  for (int col = 0; col < terminal::Cols; ++col) {
    text += static_cast<char>(screen_.at(row - 1, col).code);
  }
  return text;
}

}  // namespace testkit
