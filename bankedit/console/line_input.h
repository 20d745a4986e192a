// The line being typed at a prompt, as a pure model: keys in; the line (at most 255
// characters), the editing position, the insert mode, the bells, what must be drawn again and
// the outcome out. No screen and no host: the console feeds it keys and draws it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "terminal/key.h"

namespace bankedit {

// What a key does to the line. Ignore is a key without a row; Nothing is a key whose row changes
// only the insert mode.
enum class LineAction {
  Ignore,
  Nothing,
  End,
  Type,  // the key's code is typed as a character
  Backspace,
  Break,
  Left,         // one position left
  Right,        // one position right; at the end a blank is typed
  Home,         // to the start of the line
  ToEnd,        // to the end of the line
  WordLeft,     // to the start of the word before the position
  WordRight,    // to the start of the next word, or to the end
  DeleteToEnd,  // deletes from the position to the end
  DeleteLine,   // deletes the whole line
  Delete,       // deletes the character at the position
  Tab,          // blanks up to the next position that is a multiple of 8
  Legend,       // shows or hides the function-key legend
  Bell,
};

// What a key does to insert mode once its action is done.
enum class InsertEffect { Unchanged, Off, Switched };

// Modifier keys held with a key, as a set of bits.
enum Modifiers : std::uint8_t { NoModifier = 0, Shift = 1, Alt = 2, Ctrl = 4 };

// One row of a key table: the keys of `kind` whose code lies in [first, last], held with
// exactly the modifiers `mods` (Alt-Backspace is not Backspace).
struct LineKey {
  terminal::KeyKind kind;
  std::uint8_t first;
  std::uint8_t last;
  LineAction action;
  InsertEffect insert;
  std::uint8_t mods = NoModifier;
};

// The editor's keys at a prompt. A key that matches no row is ignored, without the bell.
extern const std::span<const LineKey> LineKeys;

class LineInput {
 public:
  static constexpr std::size_t MaxLength = 255;

  enum class Outcome { Editing, Accepted, Break };

  // The cells of the line from `from` up to the longer of the line and `old_length` (its length
  // before the change) must be drawn again.
  struct Redraw {
    std::size_t from = 0;
    std::size_t old_length = 0;
  };

  explicit LineInput(std::span<const LineKey> keys = LineKeys) : keys_(keys) {}

  // The action of `key` in this line's table (the first row that matches).
  LineAction ActionOf(const terminal::Key& key) const { return RowOf(key).action; }

  // One key, as its row says. Keys after the line has ended change nothing.
  void Press(const terminal::Key& key);
  // Characters typed ahead of the display, arriving together (up to 16): typed at the editing
  // position as one group (over the characters there in overwrite mode, moving them right in
  // insert mode), or refused whole with one bell when the line would pass 255.
  void TypeGroup(std::string_view chars);

  const std::string& text() const { return text_; }
  std::size_t position() const { return position_; }
  bool insert_mode() const { return insert_; }
  Outcome outcome() const { return outcome_; }

  // Bells rung, and the part to draw again, since they were last taken.
  int TakeBells();
  std::optional<Redraw> TakeRedraw();
  // True when the function-key legend is to be switched (an odd number of Legend keys since it
  // was last taken).
  bool TakeLegendSwitch();

 private:
  const LineKey& RowOf(const terminal::Key& key) const;
  void Act(LineAction action, const terminal::Key& key);
  void Backspace();
  void Right();
  void WordLeft();
  void WordRight();
  void Erase(std::size_t from, std::size_t count);
  void Changed(std::size_t from, std::size_t old_length);

  std::span<const LineKey> keys_;
  std::string text_;
  std::size_t position_ = 0;  // 0: before the first character
  bool insert_ = false;       // every line starts in overwrite mode
  Outcome outcome_ = Outcome::Editing;
  int bells_ = 0;
  bool legend_switch_ = false;
  std::optional<Redraw> redraw_;
};

}  // namespace bankedit
