// The setup line editor alone: earlier lines and keys in; the line, the recall mark and what is
// shown out. The cursor's column is followed here from the echoes, as the screen would move it.
#include "doorsetup/line_editor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using doorsetup::Echo;
using doorsetup::LineEditor;
using terminal::CharKey;
using terminal::Key;
using terminal::KeyKind;

// Keys given as text (each byte one Char key) or as single keys, in order.
struct Piece {
  // Reading stops at the first zero byte, so a table has to give the NUL key as CharKey(0) and not
  // inside a string. Being implicit, the constructors let one braced list mix text and single
  // keys.
  Piece(const char* text) {  // NOLINT: a table reads better without wrapping
    for (const char* c = text; *c != '\0'; ++c)
      keys.push_back(CharKey(static_cast<unsigned char>(*c)));
  }
  Piece(Key key) : keys{key} {}                     // NOLINT
  Piece(std::string text) : Piece(text.c_str()) {}  // NOLINT
  std::vector<Key> keys;
};

std::vector<Key> Seq(std::initializer_list<Piece> pieces) {
  std::vector<Key> keys;
  for (const Piece& piece : pieces) keys.insert(keys.end(), piece.keys.begin(), piece.keys.end());
  return keys;
}

const Key BackspaceKey{KeyKind::Backspace};

// Echoes written short: a character for Put, '<' for Erase, '|' for LineEnd.
std::string Shorthand(const std::vector<Echo>& echoes) {
  // The order of the echoes is kept, but a Put of '<' or '|' would look like an Erase or a
  // LineEnd, so cases should not type those two characters.
  std::string text;
  for (const Echo& echo : echoes) {
    switch (echo.kind) {
      case Echo::Kind::Put:
        text += static_cast<char>(echo.code);
        break;
      case Echo::Kind::Erase:
        text += '<';
        break;
      case Echo::Kind::LineEnd:
        text += '|';
        break;
    }
  }
  return text;
}

// Where the echoes leave a cursor that stood in `column`: wrapping after 80, Enter to 1.
int ColumnAfter(int column, const std::vector<Echo>& echoes) {
  for (const Echo& echo : echoes) {
    // The wrap comes at once with the character put in column 80: from 79, "abc" moves the cursor
    // to 80, 1 and 2.
    if (echo.kind == Echo::Kind::Put) column = column == 80 ? 1 : column + 1;
    // There is no way back over the wrap: an Erase in column 1 would give column 0. The editor is
    // expected to send none there, which the wrapping cases check.
    if (echo.kind == Echo::Kind::Erase) --column;
    if (echo.kind == Echo::Kind::LineEnd) column = 1;
  }
  return column;
}

struct Typed {
  std::string text;
  std::string echoes;
  std::size_t mark;
  bool ended;
};

// Types `earlier` lines (each ended with Enter) and then `keys` on a new line from `column`.
Typed TypeLine(LineEditor& editor, const std::vector<std::string>& earlier, int column,
               const std::vector<Key>& keys) {
  for (const std::string& line : earlier) {
    editor.BeginLine();
    std::vector<Echo> ignored;
    // Every key of an earlier line is pressed as if in column 1, where nothing can be erased, so
    // earlier lines must be plain characters. An empty string still gives the Enter.
    for (const Key& key : Seq({line, CharKey(13)})) editor.Press(key, 1, ignored);
  }
  editor.BeginLine();
  std::vector<Echo> all;
  bool ended = false;
  for (const Key& key : keys) {
    // A fresh list for each key, so that ColumnAfter counts this key's echoes once and not those
    // before it again.
    std::vector<Echo> echoes;
    // Each key overwrites the answer, so `ended` tells about the last key alone and Enter has to
    // come last to be seen.
    ended = editor.Press(key, column, echoes);
    column = ColumnAfter(column, echoes);
    all.insert(all.end(), echoes.begin(), echoes.end());
  }
  return {std::string(editor.text()), Shorthand(all), editor.recall_mark(), ended};
}

struct Case {
  const char* name;
  std::vector<std::string> earlier;
  int column;
  std::vector<Key> keys;
  std::string text;
  std::string echoes;
  std::size_t mark;
  bool ended = false;
};

const std::string Long127(127, 'x');
const std::string Long126(126, 'x');

TEST(LineEditor, KeysAndRecallMark) {
  // The mark is how far recall may reach in the kept buffer. After "hello" it starts at 5, so "HE"
  // and Ctrl-F add the characters at 2 to 4 and give "HEllo"; after "abcdef" and then "xy" it
  // starts at 2, and the old "cdef" stays out of reach. Hex escapes here end at another escape or
  // at the closing quote, because a hex digit after one would be read as part of it.
  const Case cases[] = {
      {"characters are stored and shown", {}, 1, Seq({"abc"}), "abc", "abc", 3},
      {"Enter ends the line", {}, 1, Seq({"ab\r"}), "ab", "ab|", 2, true},
      {"code 127 and 255 are characters", {}, 1, Seq({"\x7f\xff"}), "\x7f\xff", "\x7f\xff", 2},
      {"the 127th character is ignored", {}, 1, Seq({Long127}), Long126, Long126, 126},
      {"Backspace (8)", {}, 1, Seq({"abc\b"}), "ab", "abc<", 3},
      {"the Backspace key", {}, 1, Seq({"abc", BackspaceKey}), "ab", "abc<", 3},
      {"Ctrl-S", {}, 1, Seq({"abc\x13"}), "ab", "abc<", 3},
      {"Backspace on an empty line", {}, 1, Seq({"\b", BackspaceKey, "\x13"}), "", "", 0},
      {"Esc erases the whole line", {}, 1, Seq({"abc\x1b"}), "", "abc<<<", 3},
      {"Ctrl-A erases the whole line", {}, 1, Seq({"abc\x01"}), "", "abc<<<", 3},
      {"Esc then Ctrl-F restores the line", {}, 1, Seq({"abc\x1b\x06"}), "abc", "abc<<<abc", 3},
      {"Ctrl-D brings back one", {}, 1, Seq({"abc\x1b\x04"}), "a", "abc<<<a", 3},
      {"Ctrl-D stops at the mark", {}, 1, Seq({"ab\b\x04\x04\x04"}), "ab", "ab<b", 2},
      {"the first line of the run recalls nothing", {}, 1, Seq({"\x06\x04"}), "", "", 0},
      {"Ctrl-F on a new line brings back the last answer",
       {"hello"},
       1,
       Seq({"\x06"}),
       "hello",
       "hello",
       5},
      {"Ctrl-F brings back what lies beyond the typed part",
       {"hello"},
       1,
       Seq({"HE\x06"}),
       "HEllo",
       "HEllo",
       5},
      {"Ctrl-D from the last answer", {"hello"}, 1, Seq({"\x04\x04"}), "he", "he", 5},
      {"never the line end of the last answer", {"hi"}, 1, Seq({"\x06\x06\x04"}), "hi", "hi", 2},
      {"typing past the mark moves it",
       {"hi"},
       1,
       Seq({"abcdefg\x1b\x06"}),
       "abcdefg",
       "abcdefg<<<<<<<abcdefg",
       7},
      {"erasing never lowers the mark", {"hello"}, 1, Seq({"\x06\x1b"}), "", "hello<<<<<", 5},
      {"the mark starts at the last line's length",
       {"abcdef", "xy"},
       1,
       Seq({"\x06"}),
       "xy",
       "xy",
       2},
      {"the buffer is kept: a shorter line recalls the rest",
       {"abcdef"},
       1,
       Seq({"xy\x06"}),
       "xycdef",
       "xycdef",
       6},
      {"an empty answer leaves nothing to recall", {"abc", ""}, 1, Seq({"\x06"}), "", "", 0},
      {"wrapping to column 1 stops Backspace", {}, 79, Seq({"abc\b\b\b"}), "ab", "abc<", 3},
      {"wrapping to column 1 stops Esc", {}, 79, Seq({"abcd\x1b"}), "ab", "abcd<<", 4},
      {"at column 1 on a new row nothing is erased", {}, 80, Seq({"a\b"}), "a", "a", 1},
      {"ignored: Tab, Ctrl-C, Ctrl-Z, NUL, 31",
       {},
       1,
       Seq({"a\t\x03\x1a", CharKey(0), "\x1f"}),
       "a",
       "a",
       1},
      {"ignored: extended keys",
       {},
       1,
       Seq({"a", Key{KeyKind::Up}, Key{KeyKind::Left}, Key{KeyKind::Home}, Key{KeyKind::Delete},
            Key{KeyKind::Function, 1}, Key{KeyKind::Alt, 'x'}, Key{KeyKind::Unmapped},
            Key{KeyKind::ShiftTab}}),
       "a",
       "a",
       1},
      {"break keys are the console's", {}, 1, Seq({"a\x1c", Key{KeyKind::Break}}), "a", "a", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new editor for each case, as one carried over would bring the former case's line into
    // recall.
    LineEditor editor;
    const Typed typed = TypeLine(editor, c.earlier, c.column, c.keys);
    EXPECT_EQ(typed.text, c.text);
    EXPECT_EQ(typed.echoes, c.echoes);
    EXPECT_EQ(typed.mark, c.mark);
    EXPECT_EQ(typed.ended, c.ended);
  }
}

TEST(LineEditor, EveryOtherControlCodeIsIgnored) {
  // These eight codes are left to the table above. The string holds no zero, and find() does not
  // count the terminator, so code 0 is tested too.
  const std::string editing = "\x01\x04\x06\x08\x0d\x13\x1b\x1c";
  for (int code = 0; code < 32; ++code) {
    if (editing.find(static_cast<char>(code)) != std::string::npos) continue;
    SCOPED_TRACE(code);
    LineEditor editor;
    // With "recall" before it the line starts with a mark of 6, so a code that recalled would add
    // letters after "ab" and be noticed.
    const Typed typed =
        TypeLine(editor, {"recall"}, 1, Seq({"ab", CharKey(static_cast<std::uint8_t>(code))}));
    EXPECT_EQ(typed.text, "ab");
    EXPECT_EQ(typed.echoes, "ab");
    EXPECT_FALSE(typed.ended);
  }
}

TEST(LineEditor, EnteredLineIsUnreadWithItsLineEnd) {
  LineEditor editor;
  TypeLine(editor, {}, 1, Seq({"ab\r"}));
  std::string unread;
  while (editor.unread() > 0) {
    unread += static_cast<char>(editor.Peek());
    editor.Skip();
  }
  EXPECT_EQ(unread, "ab\r\n");
  // A full line still has room for its line end.
  TypeLine(editor, {}, 1, Seq({Long127, "\r"}));
  // 126 characters are kept of the 127 typed, and Enter adds codes 13 and 10: 126 + 2 = 128.
  EXPECT_EQ(editor.unread(), 128u);
}

}  // namespace
