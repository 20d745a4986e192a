#include "bankedit/line_input.h"

#include <algorithm>
#include <utility>

namespace bankedit {
namespace {

using terminal::KeyKind;

constexpr LineKey EditorKeys[] = {
    // Enter, Ctrl-M
    {KeyKind::Char, 13, 13, LineAction::End, InsertEffect::Unchanged},
    // Printable characters, the glyph of 127 included
    {KeyKind::Char, 32, 255, LineAction::Type, InsertEffect::Unchanged},
    // Backspace, Ctrl-H
    {KeyKind::Backspace, 0, 255, LineAction::Backspace, InsertEffect::Unchanged},
    {KeyKind::Char, 8, 8, LineAction::Backspace, InsertEffect::Unchanged},
    // Ctrl-C, and the break key (SIGINT from outside)
    {KeyKind::Char, 3, 3, LineAction::Break, InsertEffect::Unchanged},
    {KeyKind::Break, 0, 255, LineAction::Break, InsertEffect::Unchanged},
};

constexpr LineKey NoRow{KeyKind::Unmapped, 0, 0, LineAction::Ignore, InsertEffect::Unchanged};

}  // namespace

const std::span<const LineKey> LineKeys = EditorKeys;

namespace {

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
  switch (row.action) {
    case LineAction::Ignore:
      break;
    case LineAction::End:
      outcome_ = Outcome::Accepted;
      break;
    case LineAction::Type:
      TypeGroup(std::string(1, static_cast<char>(key.code)));
      break;
    case LineAction::Backspace:
      Backspace();
      break;
    case LineAction::Break:
      position_ = text_.size();
      outcome_ = Outcome::Break;
      break;
  }
  if (row.insert == InsertEffect::Off) insert_ = false;
  if (row.insert == InsertEffect::Switched) insert_ = !insert_;
}

void LineInput::TypeGroup(std::string_view chars) {
  if (outcome_ != Outcome::Editing) return;
  // Each character replaces the one at the editing position, or extends the line at its end.
  if (std::max(text_.size(), position_ + chars.size()) > MaxLength) {
    ++bells_;
    return;
  }
  Changed(position_, text_.size());
  text_.replace(position_, std::min(chars.size(), text_.size() - position_), chars);
  position_ += chars.size();
}

// The character before the editing position; at the start of a non-empty line, the one at it.
void LineInput::Backspace() {
  if (text_.empty()) return;
  if (position_ > 0) --position_;
  Changed(position_, text_.size());
  text_.erase(position_, 1);
}

int LineInput::TakeBells() {
  return std::exchange(bells_, 0);
}

std::optional<LineInput::Redraw> LineInput::TakeRedraw() {
  return std::exchange(redraw_, std::nullopt);
}

}  // namespace bankedit
