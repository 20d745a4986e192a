// The editor's console: printing through the window writer, and the prompts that read one text
// or one number, with the line input driven by keys from the host and drawn on the screen.
#pragma once

#include <deque>
#include <source_location>
#include <string>
#include <string_view>

#include "bankedit/console/line_input.h"
#include "bankedit/console/window_writer.h"
#include "terminal/console_host.h"

namespace bankedit {

// Raised when the break key ends a line input; "*Break*" is already written.
struct BreakRaised {};

class EditorConsole {
 public:
  explicit EditorConsole(terminal::ConsoleHost& host);

  void ClearScreen() { writer_.ClearScreen(); }
  void SetColor(int fg, int bg, std::source_location where = std::source_location::current()) {
    writer_.SetColor(fg, bg, where);
  }
  void Locate(int row, int col, std::source_location where = std::source_location::current()) {
    writer_.Locate(row, col, where);
  }
  void PrintLine(std::string_view text,
                 std::source_location where = std::source_location::current()) {
    writer_.PrintLine(text, where);
  }
  // Writes characters at the cursor: no room check, no line end.
  void Write(std::string_view text, std::source_location where = std::source_location::current()) {
    writer_.Write(text, where);
  }
  void NewLine(std::source_location where = std::source_location::current()) {
    writer_.NewLine(where);
  }

  // Everything a prompt writes, and a line input that runs out of redirected input, fails at
  // the caller's location.
  std::string InputText(std::string_view prompt, bool question_mark,
                        std::source_location where = std::source_location::current());
  float InputNumber(std::string_view prompt, bool question_mark,
                    std::source_location where = std::source_location::current());

  // The key wait after a fatal report or a break: "Hit any key to return to system".
  void WaitForAnyKey();

  // Writes the transcript held for a redirected standard output (see WindowWriter::Write); the
  // screens call it before they touch the question file, and the run before it ends or reports.
  void FlushStdout() { writer_.FlushStdout(); }

  int row() const { return writer_.row(); }
  int col() const { return writer_.col(); }
  const WindowWriter& writer() const { return writer_; }

 private:
  void ShowPrompt(std::string_view prompt, bool question_mark, const std::source_location& where);
  void RefuseLine(std::string_view message, const std::source_location& where);
  std::string ReadLine(const std::source_location& where);
  [[noreturn]] void EndWithBreak(const LineInput& line, const std::source_location& where);

  // The one place where the cursor is shown: while `line` (if any) waits for the key.
  terminal::Key WaitForKey(terminal::KeySource& source, const LineInput* line);
  terminal::Key NextLineKey(const LineInput& line);
  std::string GatherTypedAhead(const LineInput& line, terminal::Key first);

  void DrawLine(const LineInput& line, const LineInput::Redraw& redraw);
  void PlaceCursorInLine(const LineInput& line);
  // Screen position of character `index` of the line being typed (row may lie outside rows 1
  // to 24 until the window scrolls).
  void PositionOf(std::size_t index, int& row, int& col) const;
  void ScrollToShow(std::size_t index);

  terminal::ConsoleHost& host_;
  WindowWriter writer_;
  bool echo_;         // typed lines show on the screen
  int line_row_ = 1;  // where the line being typed starts on the screen
  int line_col_ = 1;
  std::deque<terminal::Key> typed_ahead_;
};

}  // namespace bankedit
