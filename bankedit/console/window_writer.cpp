/*
 * Turns printed text either into cells of the screen model or into bytes for standard output, a
 * choice fixed at construction. On the screen, text passes byte by byte through PutChar, which
 * runs a control code or hands the byte to PutGlyph. Redirected text goes through Transcript to
 * WriteStdout, which writes at once or gathers bytes in held_ until a flush. The cursor lives in
 * the host's screen model, counted from 0, while the methods here count rows and columns from 1.
 */
#include "bankedit/console/window_writer.h"

#include <algorithm>
#include <string>

#include "bankedit/errors/errors.h"
#include "bankedit/errors/file_errors.h"
#include "common/cp437.h"

namespace bankedit {

// holds_ is computed from to_stdout_, so to_stdout_ must stay declared before it in the class.
WindowWriter::WindowWriter(terminal::ConsoleHost& host)
    : host_(host),
      screen_(host.screen()),
      to_stdout_(!host.stdout_is_console()),
      holds_(to_stdout_ && !host.stdin_is_console()) {
  screen_.cursor = terminal::Cursor{};
}

// The result is dropped because FatalError throws, and an exception leaving a destructor would
// terminate the program.
WindowWriter::~WindowWriter() {
  if (!held_.empty()) (void)host_.WriteStdout(held_);
}

terminal::Attr WindowWriter::CurrentAttr() const {
  // Foreground 20 gives colour 4 with blink, and background 12 gives 4.
  return terminal::Attr{static_cast<std::uint8_t>(color_.fg % 16),
                        static_cast<std::uint8_t>(color_.bg % 8), color_.fg >= 16};
}

void WindowWriter::MoveCursor(int row, int col) {
  screen_.cursor.row = row - 1;
  screen_.cursor.col = col - 1;  // 80 is the column-81 state; the renderer shows it in column 80
}

void WindowWriter::ClearScreen() {
  screen_.FillRows(0, terminal::Rows - 1, CurrentAttr());
  if (legend_) DrawLegendRow();
  MoveCursor(1, 1);
}

void WindowWriter::SwitchLegend() {
  legend_ = !legend_;
  DrawLegendRow();
}

void WindowWriter::DrawLegendRow() {
  constexpr int KeyWidth = 8;
  screen_.FillRows(terminal::Rows - 1, terminal::Rows - 1, CurrentAttr());
  if (!legend_) return;
  for (int key = 1; key <= 10; ++key) {
    const std::string number = std::to_string(key);
    // Key 2 starts in column 9, and key 10 fills columns 73 and 74.
    for (std::size_t i = 0; i < number.size(); ++i) {
      PutCell(terminal::Rows, (key - 1) * KeyWidth + 1 + static_cast<int>(i),
              static_cast<unsigned char>(number[i]));
    }
  }
}

void WindowWriter::SetColor(int fg, int bg, const std::source_location& where) {
  if (fg < 0 || fg > 31 || bg < 0 || bg > 15) FatalError(ErrorCode::IllegalFunctionCall, where);
  color_ = {fg, bg};
}

void WindowWriter::Locate(int row, int col, const std::source_location& where) {
  const int last_row = legend_ ? WindowRows : terminal::Rows;
  if (row < 1 || row > last_row || col < 1 || col > terminal::Cols) {
    FatalError(ErrorCode::IllegalFunctionCall, where);
  }
  MoveCursor(row, col);
}

void WindowWriter::ScrollWindow() {
  screen_.ScrollUp(0, WindowRows - 1, CurrentAttr());
}

void WindowWriter::ScreenNewLine() {
  // The test is >= because Locate can put the cursor on row 25; a new line from there scrolls and
  // lands on row 24.
  if (row() >= WindowRows) {
    ScrollWindow();
    MoveCursor(WindowRows, 1);
  } else {
    MoveCursor(row() + 1, 1);
  }
}

void WindowWriter::PutCell(int row, int col, unsigned char code) {
  screen_.Set(row - 1, col - 1, terminal::Cell{code, CurrentAttr()});
}

void WindowWriter::PutGlyph(unsigned char code) {
  // Wrapping waits for the next glyph, so a line of exactly 80 characters followed by a new line
  // leaves no empty row.
  if (col() > terminal::Cols) ScreenNewLine();
  PutCell(row(), col(), code);
  MoveCursor(row(), col() + 1);
}

void WindowWriter::Bell() {
  ++screen_.pending_bells;
}

void WindowWriter::Tab() {
  // At least one blank is written: column 3 moves to 9, and 9 to 17. From column 80 one blank ends
  // in the column-81 state.
  do PutGlyph(' ');
  while ((col() - 1) % 8 != 0);
}

void WindowWriter::Home() {
  MoveCursor(1, 1);
}

// The cursor codes stop at the borders of the text window; the column-81 state and row 25 stay
// where they are.
void WindowWriter::CursorRight() {
  if (col() < terminal::Cols) MoveCursor(row(), col() + 1);
}

void WindowWriter::CursorLeft() {
  // Column 81 counts as 80 here, so both move to 79.
  MoveCursor(row(), std::max(std::min(col(), terminal::Cols) - 1, 1));
}

void WindowWriter::CursorUp() {
  MoveCursor(std::max(row() - 1, 1), col());
}

void WindowWriter::CursorDown() {
  if (row() < WindowRows) MoveCursor(row() + 1, col());
}

void WindowWriter::PutChar(unsigned char code) {
  struct ControlCode {
    unsigned char code;
    void (WindowWriter::*act)();
  };
  // Every other code is a glyph (0 shows as a blank cell).
  static constexpr ControlCode ControlCodes[] = {
      {7, &WindowWriter::Bell},           {9, &WindowWriter::Tab},
      {10, &WindowWriter::ScreenNewLine}, {11, &WindowWriter::Home},
      {12, &WindowWriter::ClearScreen},   {13, &WindowWriter::ScreenNewLine},
      {28, &WindowWriter::CursorRight},   {29, &WindowWriter::CursorLeft},
      {30, &WindowWriter::CursorUp},      {31, &WindowWriter::CursorDown},
  };
  // Codes 10 and 13 each make a new line, so a CR LF pair in printed text moves down two rows.
  for (const ControlCode& control : ControlCodes) {
    if (control.code == code) {
      (this->*control.act)();
      return;
    }
  }
  PutGlyph(code);
}

void WindowWriter::WriteStdout(std::string_view bytes, const std::source_location& where) {
  if (holds_) {
    // Only the first piece sets the location, since a later failure is reported for the whole held
    // text.
    if (held_.empty()) held_from_ = where;
    held_ += bytes;
    if (held_.size() >= HeldBytes) FlushStdout();
    return;
  }
  const int err = host_.WriteStdout(bytes);
  if (err == 0) return;
  stdout_error_ = err;
  FatalError(ErrorForStdoutErrno(err), where);
}

void WindowWriter::FlushStdout() {
  if (held_.empty()) return;
  const int err = host_.WriteStdout(held_);
  // Cleared before the error check, so that neither the destructor nor a later flush writes the
  // same bytes again when FatalError throws.
  held_.clear();
  if (err == 0) return;
  // How much of it the output took is not known: the report names the first print it held.
  stdout_error_ = err;
  FatalError(ErrorForStdoutErrno(err), held_from_);
}

void WindowWriter::Transcript(std::string_view text, const std::source_location& where,
                              bool end_line) {
  // UTF-8 text, whatever reads it: a control code printed (from the bank or typed) is its glyph,
  // and the only control bytes are the CR LF line ends made here and by NewLine.
  std::string bytes;
  common::AppendCp437Text(bytes, text);
  if (end_line) bytes += "\r\n";
  WriteStdout(bytes, where);
}

void WindowWriter::Write(std::string_view text, const std::source_location& where) {
  if (to_stdout_) {
    Transcript(text, where);
    return;
  }
  for (unsigned char c : text) PutChar(c);
}

void WindowWriter::NewLine(const std::source_location& where) {
  if (to_stdout_) {
    WriteStdout("\r\n", where);
    return;
  }
  ScreenNewLine();
}

void WindowWriter::PrintLine(std::string_view text, const std::source_location& where) {
  if (to_stdout_) {
    Transcript(text, where, true);
    return;
  }
  // Text too long for the rest of the row starts on a fresh one: from column 71, 10 characters fit
  // and 11 move down. From column 1 it stays and wraps in PutGlyph. Control codes count as one
  // column each.
  if (static_cast<int>(text.size()) > 81 - col() && col() != 1) NewLine(where);
  Write(text, where);
  NewLine(where);
}

}  // namespace bankedit
