// The editor's console: the text window of rows 1 to 24, its cursor with the column-81 state,
// the current colour, printing, and the prompts that read one text or one number.
#pragma once

#include <deque>
#include <source_location>
#include <string>
#include <string_view>

#include "bankedit/line_entry.h"
#include "terminal/cell_screen.h"
#include "terminal/console_host.h"

namespace bankedit {

// Raised when the break key ends a line input; "*Break*" is already written.
struct BreakRaised {};

struct TextColor {
  int fg = 7;  // 0-31; 16-31 blink
  int bg = 0;  // 0-15; 8-15 show as 0-7
};

class EditorConsole {
 public:
  static constexpr int kWindowRows = 24;

  explicit EditorConsole(terminal::ConsoleHost& host);

  void ClearScreen();
  void SetColor(int fg, int bg, std::source_location where = std::source_location::current());
  void Locate(int row, int col, std::source_location where = std::source_location::current());
  void PrintLine(std::string_view text);
  // Writes characters at the cursor: no room check, no line end.
  void Write(std::string_view text);
  // The new-line rule: column 1 of the next row, scrolling rows 1 to 24 from row 24 on.
  void NewLine();

  // A line input that runs out of redirected input fails at the caller's location.
  std::string InputText(std::string_view prompt, bool question_mark,
                        std::source_location where = std::source_location::current());
  float InputNumber(std::string_view prompt, bool question_mark,
                    std::source_location where = std::source_location::current());

  // The key wait after a fatal report or a break: "Hit any key to return to system".
  void WaitForAnyKey();

  int row() const { return row_; }
  int col() const { return col_; }
  TextColor color() const { return color_; }
  terminal::ConsoleHost& host() { return host_; }

 private:
  terminal::Attr CurrentAttr() const;
  void ScreenNewLine();
  void PutChar(unsigned char code);
  void PutGlyph(unsigned char code);
  void ShowCursor(bool visible);

  std::string ReadLine(const std::source_location& where);
  void TypeGroup(LineEntry& line, terminal::Key first);
  void DrawLine(const LineEntry& line, LineEntry::Change change);
  void PlaceCursorInLine(const LineEntry& line);
  // Screen position of character `index` of the line being typed (row may exceed 24 until
  // the window scrolls).
  void PositionOf(std::size_t index, int& row, int& col) const;
  void ScrollToShow(std::size_t index);
  void RefuseLine(std::string_view message);
  void WriteToStdout(std::string_view text);
  terminal::Key NextKey();

  terminal::ConsoleHost& host_;
  terminal::CellScreen& screen_;
  int row_ = 1;
  int col_ = 1;  // 1-81: 81 is the state right after column 80 was written
  TextColor color_;
  bool echo_;         // typed lines show on the screen
  bool to_stdout_;    // printed text goes to standard output instead of the screen
  int line_row_ = 1;  // where the line being typed starts
  int line_col_ = 1;
  std::deque<terminal::Key> typed_ahead_;
};

}  // namespace bankedit
