/*
 * Looks each key up in a table, changes the line buffer to suit, and appends the echoes that show
 * the change. Erasing only shortens the length, so the erased bytes stay behind it and can be
 * recalled up to the mark. BeginLine must run before a new line's first key, and Enter makes the
 * finished line readable through the read positions.
 */
#include "doorsetup/line_editor.h"

namespace doorsetup {
namespace {

using terminal::KeyKind;

constexpr EditKey EditorKeys[] = {
    {KeyKind::Char, 13, 13, EditAction::Enter},
    {KeyKind::Char, 32, 255, EditAction::Type},
    {KeyKind::Char, 8, 8, EditAction::Erase},
    {KeyKind::Char, 19, 19, EditAction::Erase},  // Ctrl-S
    {KeyKind::Backspace, 0, 255, EditAction::Erase},
    {KeyKind::Char, 27, 27, EditAction::EraseAll},
    {KeyKind::Char, 1, 1, EditAction::EraseAll},   // Ctrl-A
    {KeyKind::Char, 4, 4, EditAction::RecallOne},  // Ctrl-D
    {KeyKind::Char, 6, 6, EditAction::RecallAll},  // Ctrl-F
    {KeyKind::Char, 28, 28, EditAction::Break},    // Ctrl-backslash
    {KeyKind::Break, 0, 255, EditAction::Break},
};

constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;

}  // namespace

const std::span<const EditKey> EditKeys = EditorKeys;

EditAction ActionOf(const terminal::Key& key) {
  // Ctrl-S has to arrive as plain code 19; with the ctrl flag set it is ignored.
  if (key.shift || key.alt || key.ctrl) return EditAction::Ignore;
  for (const EditKey& row : EditKeys) {
    if (row.kind == key.kind && key.code >= row.first && key.code <= row.last) return row.action;
  }
  return EditAction::Ignore;
}

void LineEditor::BeginLine() {
  // Taken before the length is reset: after "GAP" the mark is 3, so recall can bring back those
  // three characters but not the CR LF behind them.
  mark_ = length_;
  length_ = 0;
  read_pos_ = 0;
  read_end_ = 0;
}

std::string_view LineEditor::text() const {
  return {reinterpret_cast<const char*>(buffer_.data()), length_};
}

void LineEditor::Store(std::uint8_t code, std::vector<Echo>& echoes) {
  buffer_[length_++] = code;
  if (length_ > mark_) mark_ = length_;
  echoes.push_back({Echo::Kind::Put, code});
}

bool LineEditor::EraseOne(int& column, std::vector<Echo>& echoes) {
  // Erasing stops at the left edge: characters on an earlier row stay in the line.
  if (length_ == 0 || column <= 1) return false;
  --length_;
  // Press's own copy of the column, so EraseAll stops without asking the screen: from column 4
  // with five characters, three go and two stay.
  --column;
  echoes.push_back({Echo::Kind::Erase});
  return true;
}

bool LineEditor::RecallOne(std::vector<Echo>& echoes) {
  if (length_ >= mark_) return false;
  Store(buffer_[length_], echoes);
  return true;
}

bool LineEditor::Press(const terminal::Key& key, int column, std::vector<Echo>& echoes) {
  switch (ActionOf(key)) {
    case EditAction::Type:
      // Past 126 characters a key is ignored, without a sound.
      if (length_ < MaxInputLength) Store(key.code, echoes);
      break;
    case EditAction::Enter:
      // Typing and recall both stop at 126 characters, so the line end fits in the last two bytes
      // at worst.
      buffer_[length_] = CR;
      buffer_[length_ + 1] = LF;
      read_pos_ = 0;
      read_end_ = length_ + 2;
      echoes.push_back({Echo::Kind::LineEnd});
      return true;
    case EditAction::Erase:
      EraseOne(column, echoes);
      break;
    case EditAction::EraseAll:
      while (EraseOne(column, echoes)) {
      }
      break;
    case EditAction::RecallOne:
      RecallOne(echoes);
      break;
    case EditAction::RecallAll:
      while (RecallOne(echoes)) {
      }
      break;
    case EditAction::Ignore:
    case EditAction::Break:
      break;
  }
  return false;
}

}  // namespace doorsetup
