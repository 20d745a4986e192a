#include "bankedit/console/line_input.h"

#include <algorithm>
#include <utility>

namespace bankedit {
namespace {

using terminal::KeyKind;

using A = LineAction;
using I = InsertEffect;

constexpr LineKey EditorKeys[] = {
    // Enter, Ctrl-M
    {KeyKind::Char, 13, 13, A::End, I::Unchanged},
    // Printable characters, the glyph of 127 included
    {KeyKind::Char, 32, 255, A::Type, I::Unchanged},
    // Ctrl-A, D, O, P, Q, S, V to Z: typed as their glyphs
    {KeyKind::Char, 1, 1, A::Type, I::Unchanged},
    {KeyKind::Char, 4, 4, A::Type, I::Unchanged},
    {KeyKind::Char, 15, 17, A::Type, I::Unchanged},
    {KeyKind::Char, 19, 19, A::Type, I::Unchanged},
    {KeyKind::Char, 22, 26, A::Type, I::Unchanged},
    // Backspace, Ctrl-H
    {KeyKind::Backspace, 0, 255, A::Backspace, I::Unchanged},
    {KeyKind::Char, 8, 8, A::Backspace, I::Unchanged},
    // Ctrl-C, and the break key (SIGINT from outside)
    {KeyKind::Char, 3, 3, A::Break, I::Unchanged},
    {KeyKind::Break, 0, 255, A::Break, I::Unchanged},
    // Left arrow, Ctrl-]
    {KeyKind::Left, 0, 255, A::Left, I::Off},
    {KeyKind::Char, 29, 29, A::Left, I::Off},
    // Right arrow, Ctrl-backslash
    {KeyKind::Right, 0, 255, A::Right, I::Off},
    {KeyKind::Char, 28, 28, A::Right, I::Off},
    // Home, Ctrl-K
    {KeyKind::Home, 0, 255, A::Home, I::Off},
    {KeyKind::Char, 11, 11, A::Home, I::Off},
    // End, Ctrl-N
    {KeyKind::End, 0, 255, A::ToEnd, I::Off},
    {KeyKind::Char, 14, 14, A::ToEnd, I::Off},
    // Ctrl-Left, Ctrl-B
    {KeyKind::Left, 0, 255, A::WordLeft, I::Off, Ctrl},
    {KeyKind::Char, 2, 2, A::WordLeft, I::Off},
    // Ctrl-Right, Ctrl-F
    {KeyKind::Right, 0, 255, A::WordRight, I::Off, Ctrl},
    {KeyKind::Char, 6, 6, A::WordRight, I::Off},
    // Ctrl-End, Ctrl-E
    {KeyKind::End, 0, 255, A::DeleteToEnd, I::Off, Ctrl},
    {KeyKind::Char, 5, 5, A::DeleteToEnd, I::Off},
    // Esc, Ctrl-U
    {KeyKind::Char, 27, 27, A::DeleteLine, I::Off},
    {KeyKind::Char, 21, 21, A::DeleteLine, I::Off},
    // Del
    {KeyKind::Delete, 0, 255, A::Delete, I::Unchanged},
    // Tab, Ctrl-I
    {KeyKind::Char, 9, 9, A::Tab, I::Unchanged},
    // Ins, Ctrl-R
    {KeyKind::Insert, 0, 255, A::Nothing, I::Switched},
    {KeyKind::Char, 18, 18, A::Nothing, I::Switched},
    // Ctrl-T
    {KeyKind::Char, 20, 20, A::Legend, I::Unchanged},
    // Ctrl-J, and Ctrl-Enter, which terminals send as Ctrl-J
    {KeyKind::Char, 10, 10, A::Nothing, I::Off},
    // F1 to F12
    {KeyKind::Function, 1, 12, A::Nothing, I::Unchanged},
    // Keys that only sound the bell: Up, Down, Ctrl-Home, Ctrl-PgDn, PgUp, PgDn, Ctrl-PgUp,
    // Shift-Tab; Ctrl-2 (code 0), Ctrl-G, Ctrl-L, Ctrl-^, Ctrl-_
    {KeyKind::Up, 0, 255, A::Bell, I::Unchanged},
    {KeyKind::Down, 0, 255, A::Bell, I::Unchanged},
    {KeyKind::Home, 0, 255, A::Bell, I::Unchanged, Ctrl},
    {KeyKind::PageDown, 0, 255, A::Bell, I::Unchanged, Ctrl},
    {KeyKind::PageUp, 0, 255, A::Bell, I::Unchanged},
    {KeyKind::PageDown, 0, 255, A::Bell, I::Unchanged},
    {KeyKind::PageUp, 0, 255, A::Bell, I::Unchanged, Ctrl},
    {KeyKind::ShiftTab, 0, 255, A::Bell, I::Unchanged},
    {KeyKind::Char, 0, 0, A::Bell, I::Unchanged},
    {KeyKind::Char, 7, 7, A::Bell, I::Unchanged},
    {KeyKind::Char, 12, 12, A::Bell, I::Unchanged},
    {KeyKind::Char, 30, 31, A::Bell, I::Unchanged},
    // Alt with a letter, a digit, - or =
    {KeyKind::Alt, 'a', 'z', A::Bell, I::Unchanged},
    {KeyKind::Alt, 'A', 'Z', A::Bell, I::Unchanged},
    {KeyKind::Alt, '0', '9', A::Bell, I::Unchanged},
    {KeyKind::Alt, '-', '-', A::Bell, I::Unchanged},
    {KeyKind::Alt, '=', '=', A::Bell, I::Unchanged},
    // Shift, Ctrl or Alt with a function key, alone or together
    {KeyKind::Function, 1, 12, A::Bell, I::Unchanged, Shift},
    {KeyKind::Function, 1, 12, A::Bell, I::Unchanged, Ctrl},
    {KeyKind::Function, 1, 12, A::Bell, I::Unchanged, Alt},
    {KeyKind::Function, 1, 12, A::Bell, I::Unchanged, Shift | Ctrl},
    {KeyKind::Function, 1, 12, A::Bell, I::Unchanged, Shift | Alt},
    {KeyKind::Function, 1, 12, A::Bell, I::Unchanged, Ctrl | Alt},
    {KeyKind::Function, 1, 12, A::Bell, I::Unchanged, Shift | Ctrl | Alt},
};

constexpr LineKey NoRow{KeyKind::Unmapped, 0, 0, A::Ignore, I::Unchanged};

}  // namespace

const std::span<const LineKey> LineKeys = EditorKeys;

namespace {

constexpr std::size_t TabStop = 8;

// A word is a run of letters A to Z, a to z and digits; every other code separates words.
bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::uint8_t ModifiersOf(const terminal::Key& key) {
  return static_cast<std::uint8_t>((key.shift ? Shift : 0) | (key.alt ? Alt : 0) |
                                   (key.ctrl ? Ctrl : 0));
}

}  // namespace

const LineKey& LineInput::RowOf(const terminal::Key& key) const {
  const std::uint8_t mods = ModifiersOf(key);
  for (const LineKey& row : keys_) {
    if (row.kind == key.kind && row.first <= key.code && key.code <= row.last && row.mods == mods) {
      return row;
    }
  }
  return NoRow;
}

void LineInput::Changed(std::size_t from, std::size_t old_length) {
  if (!redraw_) {
    redraw_ = Redraw{from, old_length};
    return;
  }
  redraw_->from = std::min(redraw_->from, from);
  redraw_->old_length = std::max(redraw_->old_length, old_length);
}

void LineInput::Press(const terminal::Key& key) {
  if (outcome_ != Outcome::Editing) return;
  const LineKey& row = RowOf(key);
  Act(row.action, key);
  if (row.insert == InsertEffect::Off) insert_ = false;
  if (row.insert == InsertEffect::Switched) insert_ = !insert_;
}

void LineInput::Act(LineAction action, const terminal::Key& key) {
  switch (action) {
    case A::Ignore:
    case A::Nothing:
      return;
    case A::End:
      outcome_ = Outcome::Accepted;
      return;
    case A::Type:
      return TypeGroup(std::string(1, static_cast<char>(key.code)));
    case A::Backspace:
      return Backspace();
    case A::Break:
      position_ = text_.size();
      outcome_ = Outcome::Break;
      return;
    case A::Left:
      position_ -= position_ > 0 ? 1 : 0;
      return;
    case A::Right:
      return Right();
    case A::Home:
      position_ = 0;
      return;
    case A::ToEnd:
      position_ = text_.size();
      return;
    case A::WordLeft:
      return WordLeft();
    case A::WordRight:
      return WordRight();
    case A::DeleteToEnd:
      return Erase(position_, text_.size() - position_);
    case A::DeleteLine:
      position_ = 0;
      return Erase(0, text_.size());
    case A::Delete:
      return Erase(position_, 1);
    case A::Tab:
      return TypeGroup(std::string(TabStop - position_ % TabStop, ' '));
    case A::Legend:
      legend_switch_ = !legend_switch_;
      return;
    case A::Bell:
      ++bells_;
      return;
  }
}

void LineInput::TypeGroup(std::string_view chars) {
  if (outcome_ != Outcome::Editing) return;
  const std::size_t length =
      insert_ ? text_.size() + chars.size() : std::max(text_.size(), position_ + chars.size());
  if (length > MaxLength) {
    ++bells_;
    return;
  }
  Changed(position_, text_.size());
  if (insert_) {
    text_.insert(position_, chars);
  } else {
    text_.replace(position_, std::min(chars.size(), text_.size() - position_), chars);
  }
  position_ += chars.size();
}

// The character before the editing position; at the start of a non-empty line, the one at it.
void LineInput::Backspace() {
  if (text_.empty()) return;
  if (position_ > 0) --position_;
  Erase(position_, 1);
}

void LineInput::Right() {
  if (position_ < text_.size()) {
    ++position_;
  } else {
    TypeGroup(" ");
  }
}

void LineInput::WordLeft() {
  while (position_ > 0 && !IsWordChar(text_[position_ - 1])) --position_;
  while (position_ > 0 && IsWordChar(text_[position_ - 1])) --position_;
}

void LineInput::WordRight() {
  while (position_ < text_.size() && IsWordChar(text_[position_])) ++position_;
  while (position_ < text_.size() && !IsWordChar(text_[position_])) ++position_;
}

// Up to `count` characters from `from`; nothing past the end of the line.
void LineInput::Erase(std::size_t from, std::size_t count) {
  if (from >= text_.size() || count == 0) return;
  Changed(from, text_.size());
  text_.erase(from, count);
}

int LineInput::TakeBells() {
  return std::exchange(bells_, 0);
}

std::optional<LineInput::Redraw> LineInput::TakeRedraw() {
  return std::exchange(redraw_, std::nullopt);
}

bool LineInput::TakeLegendSwitch() {
  return std::exchange(legend_switch_, false);
}

}  // namespace bankedit
