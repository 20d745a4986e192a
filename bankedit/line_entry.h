// The line being typed at a prompt: its text (at most 255 characters) and the editing position.
// Pure: the console draws it and feeds it keys.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bankedit {

class LineEntry {
 public:
  static constexpr std::size_t kMaxLength = 255;

  // What an edit changed: the text from `from` on must be drawn again; `old_length` is the
  // length before the edit (the cells up to it may need blanking).
  struct Change {
    std::size_t from = 0;
    std::size_t old_length = 0;
  };

  const std::string& text() const { return text_; }
  std::size_t position() const { return position_; }

  // Types `chars` at the editing position (each replaces the character there, or extends the
  // line at its end). A group that would make the line longer than 255 is refused whole.
  bool Type(std::string_view chars, Change& change);
  // Deletes the character before the editing position; at the start of a non-empty line, the
  // one at it; nothing on an empty line. False when nothing changed.
  bool Backspace(Change& change);
  void MoveToEnd() { position_ = text_.size(); }

 private:
  std::string text_;
  std::size_t position_ = 0;
};

}  // namespace bankedit
