/*
 * Prints text and reads typed lines at prompts. InputText and InputNumber print the prompt, let
 * ReadLine gather keys into a LineEntry, and ask again until the parsed line is accepted. The
 * program's cursor is row_ and col_, counted from 1, and ShowCursor(false) copies it to the
 * screen's cursor, so it follows most moves. While a line is typed, line_row_ and line_col_ mark
 * where it began, and every cell of it is found from there. Printed text goes to the screen or to
 * standard output, but the echo of typing always goes to the screen.
 */
#include "bankedit/editor_console.h"

#include <unistd.h>

#include <algorithm>

#include "bankedit/errors.h"
#include "bankedit/input_items.h"
#include "terminal/cp437.h"

namespace bankedit {
namespace {

constexpr std::size_t kTypeAheadGroup = 16;
constexpr int kKeyWaitPauseMs = 400;

// 127 is left out because ReadLine takes it as a backspace; control codes are left out so that
// they end a typed group.
bool IsTypeable(const terminal::Key& key) {
  return key.kind == terminal::KeyKind::Char && key.code >= 32 && key.code != 127;
}

}  // namespace

EditorConsole::EditorConsole(terminal::ConsoleHost& host)
    : host_(host),
      screen_(host.screen()),
      echo_(host.stdin_is_console() || host.stdout_is_console()),
      to_stdout_(!host.stdout_is_console()) {
  ShowCursor(false);
}

terminal::Attr EditorConsole::CurrentAttr() const {
  return terminal::Attr{static_cast<std::uint8_t>(color_.fg % 16),
                        static_cast<std::uint8_t>(color_.bg % 8), color_.fg >= 16};
}

void EditorConsole::ShowCursor(bool visible) {
  screen_.cursor.visible = visible;
  screen_.cursor.shape = terminal::CursorShape::Underline;
  // Only hiding moves the screen's cursor; while a line is typed, PlaceCursorInLine sets it.
  if (!visible) {
    // The cursor rests where the program's cursor stands (column 81 shows in column 80).
    screen_.cursor.row = row_ - 1;
    screen_.cursor.col = std::min(col_, terminal::kCols) - 1;
  }
}

void EditorConsole::ClearScreen() {
  screen_.FillRows(0, terminal::kRows - 1, CurrentAttr());
  row_ = 1;
  col_ = 1;
  ShowCursor(false);
}

void EditorConsole::SetColor(int fg, int bg, std::source_location where) {
  if (fg < 0 || fg > 31 || bg < 0 || bg > 15) FatalError(ErrorCode::IllegalFunctionCall, where);
  color_ = {fg, bg};
}

void EditorConsole::Locate(int row, int col, std::source_location where) {
  if (row < 1 || row > terminal::kRows || col < 1 || col > terminal::kCols) {
    FatalError(ErrorCode::IllegalFunctionCall, where);
  }
  row_ = row;
  col_ = col;
  ShowCursor(false);
}

void EditorConsole::NewLine() {
  // Goes straight to the host, because WriteToStdout would turn CR and LF into glyphs on a
  // terminal.
  if (to_stdout_) {
    (void)host_.WriteStdout("\r\n");
    return;
  }
  ScreenNewLine();
}

void EditorConsole::ScreenNewLine() {
  // From row 25 the window scrolls as well, and the cursor goes to row 24.
  if (row_ >= kWindowRows) {
    screen_.ScrollUp(0, kWindowRows - 1, CurrentAttr());
    row_ = kWindowRows;
  } else {
    ++row_;
  }
  col_ = 1;
  ShowCursor(false);
}

void EditorConsole::PutGlyph(unsigned char code) {
  // Column 81 means that column 80 was just filled; the row changes only when another glyph comes.
  if (col_ > terminal::kCols) ScreenNewLine();
  screen_.at(row_ - 1, col_ - 1) = terminal::Cell{code, CurrentAttr()};
  ++col_;
}

void EditorConsole::PutChar(unsigned char code) {
  switch (code) {
    case 7:
      ++screen_.pending_bells;
      break;
    case 9:
      do PutGlyph(' ');
      while ((col_ - 1) % 8 != 0);
      break;
    case 10:
    case 13:
      ScreenNewLine();
      break;
    case 11:
      row_ = 1;
      col_ = 1;
      break;
    case 12:
      ClearScreen();
      break;
    // The cursor codes stop at the borders of the text window.
    case 28:
      col_ = std::min(col_ + 1, terminal::kCols);
      break;
    case 29:
      col_ = std::max(std::min(col_, terminal::kCols) - 1, 1);
      break;
    case 30:
      row_ = std::max(row_ - 1, 1);
      break;
    case 31:
      row_ = std::min(row_ + 1, kWindowRows);
      break;
    default:
      PutGlyph(code);
  }
  ShowCursor(false);
}

void EditorConsole::WriteToStdout(std::string_view text) {
  // A standard output that is another terminal gets glyphs, never raw control bytes.
  if (!host_.stdout_is_terminal()) {
    (void)host_.WriteStdout(text);
    return;
  }
  std::string out;
  for (unsigned char c : text) terminal::AppendUtf8(out, terminal::Cp437Glyph(c));
  (void)host_.WriteStdout(out);
}

void EditorConsole::Write(std::string_view text) {
  if (to_stdout_) {
    WriteToStdout(text);
    return;
  }
  for (unsigned char c : text) PutChar(c);
}

void EditorConsole::PrintLine(std::string_view text) {
  // With the cursor at column 71, 10 characters fit on the row, and 11 start a new one. Redirected
  // output has no columns, so it skips this.
  if (!to_stdout_ && static_cast<int>(text.size()) > 81 - col_ && col_ != 1) NewLine();
  Write(text);
  NewLine();
}

std::string EditorConsole::InputText(std::string_view prompt, bool question_mark,
                                     std::source_location where) {
  for (;;) {
    Write(prompt);
    if (question_mark) Write("? ");
    std::optional<std::string> item = ParseTextItem(ReadLine(where));
    if (item) return *item;
    // An empty message leaves just "Redo from start"; the loop then prints the prompt again.
    RefuseLine({});
  }
}

float EditorConsole::InputNumber(std::string_view prompt, bool question_mark,
                                 std::source_location where) {
  for (;;) {
    Write(prompt);
    if (question_mark) Write("? ");
    NumberItem item = ParseNumberItem(ReadLine(where));
    switch (item.error) {
      case ItemError::None:
        return item.value;
      case ItemError::Overflow:
        RefuseLine("Overflow");
        break;
      case ItemError::TypeMismatch:
        RefuseLine("Type mismatch");
        break;
      case ItemError::Refused:
        RefuseLine({});
        break;
    }
  }
}

void EditorConsole::RefuseLine(std::string_view message) {
  // ReadLine has already ended the typed line, so this leaves an empty line above the message.
  NewLine();
  if (!message.empty()) {
    Write(message);
    NewLine();
  }
  Write("Redo from start");
  NewLine();
}

terminal::Key EditorConsole::NextKey() {
  // The key that cut a typed group short was read before anything still waiting at the host, so it
  // must come first to keep the typing order.
  if (!typed_ahead_.empty()) {
    terminal::Key key = typed_ahead_.front();
    typed_ahead_.pop_front();
    return key;
  }
  return host_.input().Next();
}

void EditorConsole::PositionOf(std::size_t index, int& row, int& col) const {
  // Counts cells from column 1 of the starting row. A line begun at column 75 has index 10 at
  // offset 84: one row down, column 5. A start at column 81 falls on column 1 of the next row.
  const int offset = line_col_ - 1 + static_cast<int>(index);
  row = line_row_ + offset / terminal::kCols;
  col = offset % terminal::kCols + 1;
}

void EditorConsole::ScrollToShow(std::size_t index) {
  int row = 0;
  int col = 0;
  PositionOf(index, row, col);
  // line_row_ moves up with each scroll, so that it still points at the line's first character.
  // Callers must ask PositionOf again afterwards, as rows worked out earlier are stale.
  for (; row > kWindowRows; --row) {
    screen_.ScrollUp(0, kWindowRows - 1, CurrentAttr());
    --line_row_;
  }
}

void EditorConsole::DrawLine(const LineEntry& line, LineEntry::Change change) {
  if (!echo_) return;
  const std::string& text = line.text();
  // Runs to the longer of the old and new lengths, so that cells a deletion freed are blanked:
  // from 10 characters to 9, index 9 gets a blank.
  const std::size_t end = std::max(text.size(), change.old_length);
  for (std::size_t i = change.from; i < end; ++i) {
    ScrollToShow(i);
    int row = 0;
    int col = 0;
    PositionOf(i, row, col);
    if (row < 1) continue;  // scrolled off the top of the window
    const unsigned char code = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
    screen_.at(row - 1, col - 1) = terminal::Cell{code, CurrentAttr()};
  }
}

void EditorConsole::PlaceCursorInLine(const LineEntry& line) {
  if (!echo_) return;  // the line is not on the screen: the cursor stays where it is
  // The position may lie one past the last character, so a line that fills row 24 to column 80
  // scrolls the window before more is typed.
  ScrollToShow(line.position());
  int row = 0;
  int col = 0;
  PositionOf(line.position(), row, col);
  // Kept in the program's cursor too, so that the new line after Enter counts from here.
  row_ = std::max(row, 1);
  col_ = col;
  screen_.cursor.row = row_ - 1;
  screen_.cursor.col = col_ - 1;
}

void EditorConsole::TypeGroup(LineEntry& line, terminal::Key first) {
  // Characters typed ahead of the display are taken together, up to 16 at a time.
  std::string group(1, static_cast<char>(first.code));
  while (group.size() < kTypeAheadGroup) {
    // Reads the host directly without overtaking a key: typed_ahead_ is empty here, since NextKey
    // drains it first and it holds one key at most.
    std::optional<terminal::Key> next = host_.input().Poll();
    if (!next) break;
    if (!IsTypeable(*next)) {
      typed_ahead_.push_back(*next);
      break;
    }
    group += static_cast<char>(next->code);
  }
  LineEntry::Change change;
  if (!line.Type(group, change)) {
    // One bell for the whole group, however many characters it gathered, and nothing is drawn.
    ++screen_.pending_bells;
    return;
  }
  DrawLine(line, change);
}

std::string EditorConsole::ReadLine(const std::source_location& where) {
  LineEntry line;
  line_row_ = row_;
  line_col_ = col_;
  for (;;) {
    PlaceCursorInLine(line);
    screen_.cursor.visible = echo_;
    screen_.cursor.shape = terminal::CursorShape::Underline;
    const terminal::Key key = NextKey();
    LineEntry::Change change;
    // Input that ends before Enter is fatal even when part of a line was typed.
    if (key.kind == terminal::KeyKind::EndOfInput) {
      ShowCursor(false);
      FatalError(ErrorCode::InputPastEndOfFile, where);
    }
    if (key.kind == terminal::KeyKind::Break ||
        (key.kind == terminal::KeyKind::Char && key.code == 3)) {
      line.MoveToEnd();
      // Keys typed before the break are dropped, both here and at the host, so that they do not
      // answer a later read.
      typed_ahead_.clear();
      host_.input().Discard();
      // "*Break*" follows the typed text on its row.
      if (line.text().empty()) {
        row_ = line_row_;
        col_ = line_col_;
      } else {
        // Takes the last character's cell and steps right, instead of asking for the position
        // after it: a line ending in column 80 gives column 81, not column 1 of the next row. The
        // empty line is handled apart because size() - 1 would wrap around.
        PositionOf(line.text().size() - 1, row_, col_);
        ++col_;
      }
      row_ = std::max(row_, 1);
      ShowCursor(false);
      Write("*Break*");
      throw BreakRaised{};
    }
    // Past this test only Char and Backspace keys remain, so the codes compared below cannot
    // belong to another kind of key.
    if (key.kind != terminal::KeyKind::Char && key.kind != terminal::KeyKind::Backspace) continue;
    if (key.code == 13) break;
    if (key.kind == terminal::KeyKind::Backspace || key.code == 8 || key.code == 127) {
      if (line.Backspace(change)) DrawLine(line, change);
    } else if (IsTypeable(key)) {
      TypeGroup(line, key);
    }
  }
  // Enter: the new-line rule, counted from the row where the cursor stands.
  PlaceCursorInLine(line);
  // Uses the screen's own new line because the echo is there even when output is redirected. If 80
  // characters were typed from column 1, the cursor already stands on the next row, so one row
  // stays empty.
  if (echo_) ScreenNewLine();
  // Redirected output has not seen the echo, so the finished line is written to it as a whole.
  if (to_stdout_) {
    WriteToStdout(line.text());
    NewLine();
  }
  ShowCursor(false);
  return line.text();
}

void EditorConsole::WaitForAnyKey() {
  NewLine();
  Write("Hit any key to return to system");
  ShowCursor(false);
  host_.Pause(kKeyWaitPauseMs);
  // Discarding after the pause drops keys pressed before or during it, so that a leftover key does
  // not end the wait.
  host_.keyboard().Discard();
  host_.keyboard().Next();
  NewLine();
}

}  // namespace bankedit
