#include "bankedit/console/editor_console.h"

#include <algorithm>

#include "bankedit/console/input_items.h"
#include "bankedit/errors/errors.h"

namespace bankedit {
namespace {

constexpr std::size_t TypeAheadGroup = 16;
constexpr int KeyWaitPauseMs = 400;

}  // namespace

EditorConsole::EditorConsole(terminal::ConsoleHost& host)
    : host_(host), writer_(host), echo_(host.stdin_is_console() || host.stdout_is_console()) {}

void EditorConsole::ShowPrompt(std::string_view prompt, bool question_mark,
                               const std::source_location& where) {
  writer_.Write(question_mark ? std::string(prompt) + "? " : std::string(prompt), where);
}

std::string EditorConsole::InputText(std::string_view prompt, bool question_mark,
                                     std::source_location where) {
  for (;;) {
    ShowPrompt(prompt, question_mark, where);
    std::optional<std::string> item = ParseTextItem(ReadLine(where));
    if (item) return *item;
    RefuseLine({}, where);
  }
}

float EditorConsole::InputNumber(std::string_view prompt, bool question_mark,
                                 std::source_location where) {
  struct Refusal {
    ItemError error;
    std::string_view message;
  };
  static constexpr Refusal Refusals[] = {
      {ItemError::Refused, {}},
      {ItemError::Overflow, "Overflow"},
      {ItemError::TypeMismatch, "Type mismatch"},
  };
  for (;;) {
    ShowPrompt(prompt, question_mark, where);
    const NumberItem item = ParseNumberItem(ReadLine(where));
    if (item.error == ItemError::None) return item.value;
    for (const Refusal& refusal : Refusals) {
      if (refusal.error == item.error) RefuseLine(refusal.message, where);
    }
  }
}

void EditorConsole::RefuseLine(std::string_view message, const std::source_location& where) {
  writer_.NewLine(where);
  if (!message.empty()) {
    writer_.Write(message, where);
    writer_.NewLine(where);
  }
  writer_.Write("Redo from start", where);
  writer_.NewLine(where);
}

terminal::Key EditorConsole::WaitForKey(terminal::KeySource& source, const LineInput* line) {
  terminal::Cursor& cursor = host_.screen().cursor;
  cursor.visible = line != nullptr && echo_;
  cursor.shape = line != nullptr && line->insert_mode() ? terminal::CursorShape::Block
                                                        : terminal::CursorShape::Underline;
  // A key that is already there needs no wait; before a wait, the transcript held for standard
  // output goes out (whoever feeds standard input may be waiting for it).
  std::optional<terminal::Key> key;
  if (writer_.holds_stdout()) key = source.Poll();
  if (!key) {
    writer_.FlushStdout();
    key = source.Next();
  }
  cursor.visible = false;
  return *key;
}

terminal::Key EditorConsole::NextLineKey(const LineInput& line) {
  if (!typed_ahead_.empty()) {
    const terminal::Key key = typed_ahead_.front();
    typed_ahead_.pop_front();
    return key;
  }
  return WaitForKey(host_.input(), &line);
}

std::string EditorConsole::GatherTypedAhead(const LineInput& line, terminal::Key first) {
  // Characters typed ahead of the display are taken together, up to 16 at a time.
  std::string group(1, static_cast<char>(first.code));
  while (group.size() < TypeAheadGroup) {
    std::optional<terminal::Key> next = host_.input().Poll();
    if (!next) break;
    if (line.ActionOf(*next) != LineAction::Type) {
      typed_ahead_.push_back(*next);
      break;
    }
    group += static_cast<char>(next->code);
  }
  return group;
}

void EditorConsole::PositionOf(std::size_t index, int& row, int& col) const {
  const int offset = line_col_ - 1 + static_cast<int>(index);
  row = line_row_ + offset / terminal::Cols;
  col = offset % terminal::Cols + 1;
}

void EditorConsole::ScrollToShow(std::size_t index) {
  int row = 0;
  int col = 0;
  PositionOf(index, row, col);
  for (; row > WindowWriter::WindowRows; --row) {
    writer_.ScrollWindow();
    --line_row_;
  }
}

void EditorConsole::DrawLine(const LineInput& line, const LineInput::Redraw& redraw) {
  if (!echo_) return;
  const std::string& text = line.text();
  const std::size_t end = std::max(text.size(), redraw.old_length);
  for (std::size_t i = redraw.from; i < end; ++i) {
    ScrollToShow(i);
    int row = 0;
    int col = 0;
    PositionOf(i, row, col);
    if (row < 1) continue;  // scrolled off the top of the window
    writer_.PutCell(row, col, i < text.size() ? static_cast<unsigned char>(text[i]) : ' ');
  }
}

void EditorConsole::PlaceCursorInLine(const LineInput& line) {
  if (!echo_) return;  // the line is not on the screen: the cursor stays where it is
  ScrollToShow(line.position());
  int row = 0;
  int col = 0;
  PositionOf(line.position(), row, col);
  writer_.MoveCursor(std::max(row, 1), col);
}

void EditorConsole::EndWithBreak(const LineInput& line, const std::source_location& where) {
  typed_ahead_.clear();
  host_.input().Discard();
  // "*Break*" follows the typed text on its row.
  int row = line_row_;
  int col = line_col_;
  if (!line.text().empty()) {
    PositionOf(line.text().size() - 1, row, col);
    ++col;
  }
  writer_.MoveCursor(std::max(row, 1), col);
  writer_.Write("*Break*", where);
  writer_.FlushStdout();  // the run ends
  throw BreakRaised{};
}

std::string EditorConsole::ReadLine(const std::source_location& where) {
  LineInput line;
  line_row_ = writer_.row();
  line_col_ = writer_.col();
  while (line.outcome() == LineInput::Outcome::Editing) {
    PlaceCursorInLine(line);
    const terminal::Key key = NextLineKey(line);
    if (key.kind == terminal::KeyKind::EndOfInput) {
      FatalError(ErrorCode::InputPastEndOfFile, where);
    }
    if (line.ActionOf(key) == LineAction::Type) {
      line.TypeGroup(GatherTypedAhead(line, key));
    } else {
      line.Press(key);
    }
    host_.screen().pending_bells += line.TakeBells();
    if (line.TakeLegendSwitch()) writer_.SwitchLegend();
    if (const auto redraw = line.TakeRedraw()) DrawLine(line, *redraw);
  }
  if (line.outcome() == LineInput::Outcome::Break) EndWithBreak(line, where);
  // Enter: the new-line rule, counted from the row where the cursor stands.
  PlaceCursorInLine(line);
  if (echo_) writer_.ScreenNewLine();
  if (writer_.to_stdout()) {
    writer_.Transcript(line.text(), where, true);
    // A held transcript goes out once the input has nothing more ready: a script read from a
    // file runs on, one fed line by line gets each line's echo before it sends the next.
    if (writer_.holds_stdout() && typed_ahead_.empty()) {
      if (const std::optional<terminal::Key> next = host_.input().Poll()) {
        typed_ahead_.push_back(*next);
      } else {
        writer_.FlushStdout();
      }
    }
  }
  return line.text();
}

void EditorConsole::WaitForAnyKey() {
  writer_.NewLine(std::source_location::current());
  writer_.Write("Hit any key to return to system", std::source_location::current());
  writer_.FlushStdout();
  host_.Pause(KeyWaitPauseMs);
  host_.keyboard().Discard();
  WaitForKey(host_.keyboard(), nullptr);
  writer_.NewLine(std::source_location::current());
  writer_.FlushStdout();  // the run ends
}

}  // namespace bankedit
