// The setup program's keyboard line editor as a pure model: keys in, what to show on the screen
// out. It owns the 128-byte line buffer kept for the whole run (the typed characters, then CR LF
// once Enter is pressed; never cleared between lines), the recall mark, and the characters of the
// last line still unread by the readers. No screen and no host: the console feeds it keys with
// the cursor's column and shows what it says.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "terminal/key.h"

namespace doorsetup {

inline constexpr std::size_t LineBufferSize = 128;
// The buffer less the two bytes of the line end.
inline constexpr std::size_t MaxInputLength = LineBufferSize - 2;

// What a key does to the line being typed.
enum class EditAction { Ignore, Type, Enter, Erase, EraseAll, RecallOne, RecallAll, Break };

// One row of the key table: the keys of `kind` whose code lies in [first, last].
struct EditKey {
  terminal::KeyKind kind;
  std::uint8_t first;
  std::uint8_t last;
  EditAction action;
};

// The editor's keys. A key that matches no row (every other control code, every extended key)
// is ignored.
extern const std::span<const EditKey> EditKeys;

// The action of `key` (the first row of EditKeys that matches; a key with modifiers held is
// none of the editing keys).
EditAction ActionOf(const terminal::Key& key);

// The break key: Ctrl-\ (code 28) or a SIGINT from outside.
inline bool IsBreakKey(const terminal::Key& key) {
  return ActionOf(key) == EditAction::Break;
}

// One step to show on the screen, in order.
struct Echo {
  enum class Kind {
    Put,      // `code` at the cursor in the current colour, the cursor one column on
    Erase,    // the cursor one column left, a blank there, the cursor left on it
    LineEnd,  // the cursor to column 1 of the next row
  } kind;
  std::uint8_t code = 0;
  friend bool operator==(const Echo&, const Echo&) = default;
};

class LineEditor {
 public:
  // A new line begins: its length is 0 and the recall mark stands at the previous line's length.
  void BeginLine();

  // Acts on one key typed while the cursor stands in `column` (1 to 80). The steps to show are
  // appended to `echoes`. Returns true when the key ended the line (Enter): the line end is in
  // the buffer and the whole line, line end included, is unread. Break keys are the console's
  // and are ignored here.
  bool Press(const terminal::Key& key, int column, std::vector<Echo>& echoes);

  // The characters of the line being typed (or of the last one ended).
  std::string_view text() const;
  std::size_t recall_mark() const { return mark_; }

  // The readers' side: the characters not yet taken from the last line, line end included.
  std::size_t unread() const { return read_end_ - read_pos_; }
  // The next unread character; unread() must not be 0.
  std::uint8_t Peek() const { return buffer_[read_pos_]; }
  void Skip() { ++read_pos_; }

 private:
  // Removes the last character unless the line is empty or the cursor is in column 1.
  bool EraseOne(int& column, std::vector<Echo>& echoes);
  // Brings back the character after the line's end, up to the recall mark.
  bool RecallOne(std::vector<Echo>& echoes);
  void Store(std::uint8_t code, std::vector<Echo>& echoes);

  std::array<std::uint8_t, LineBufferSize> buffer_{};
  std::size_t length_ = 0;  // characters of the current line
  std::size_t mark_ = 0;
  std::size_t read_pos_ = 0;
  std::size_t read_end_ = 0;
};

}  // namespace doorsetup
