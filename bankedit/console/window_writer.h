// The editor's text window: rows 1 to 24 of the cell model, the one cursor with its column-81
// state, the current colour, the control codes of printed text, and the transcript that goes to
// a redirected standard output instead of the screen.
#pragma once

#include <cstddef>
#include <source_location>
#include <string>
#include <string_view>

#include "terminal/cell_screen.h"
#include "terminal/console_host.h"

namespace bankedit {

struct TextColor {
  int fg = 7;  // 0-31; 16-31 blink
  int bg = 0;  // 0-15; 8-15 show as 0-7
};

class WindowWriter {
 public:
  static constexpr int WindowRows = 24;

  // The most transcript held for standard output before it is written.
  static constexpr std::size_t HeldBytes = std::size_t{64} * 1024;

  explicit WindowWriter(terminal::ConsoleHost& host);
  // Writes what is still held for standard output, reporting nothing (a run that ends on an
  // exception lands here).
  ~WindowWriter();
  WindowWriter(const WindowWriter&) = delete;
  WindowWriter& operator=(const WindowWriter&) = delete;

  // Blanks rows 1 to 25 (row 25 shows the function-key legend instead while it is on).
  void ClearScreen();
  void SetColor(int fg, int bg, const std::source_location& where);
  // Rows 1 to 24, and row 25 while the function-key legend is off; columns 1 to 80.
  void Locate(int row, int col, const std::source_location& where);
  // The function-key legend on row 25: on, the numbers 1 to 10 every 8 columns in the current
  // colour; off, blanks. The cursor stays where it is. It lasts for the whole run.
  void SwitchLegend();
  bool legend_on() const { return legend_; }

  // Printed text: on the screen, or to standard output when that is redirected. A failed write
  // to standard output ends the program through the fatal report, located at `where`. When
  // standard input is redirected too (a scripted run), the transcript is held and written in
  // larger pieces, in order: when HeldBytes have gathered and at each FlushStdout, which comes
  // after a typed line when no more input is there yet, before a wait for a key or a pause,
  // before the question file is opened or written, at the end and before the fatal report. A
  // held piece that cannot be written is reported, located at the first print it holds.
  void Write(std::string_view text, const std::source_location& where);
  // The new-line rule: column 1 of the next row, scrolling rows 1 to 24 from row 24 on.
  void NewLine(const std::source_location& where);
  void PrintLine(std::string_view text, const std::source_location& where);
  // Plain text to standard output whatever the screen does (the typed line after Enter), with
  // CR LF after it when `end_line`; one write, or held as Write holds it.
  void Transcript(std::string_view text, const std::source_location& where, bool end_line = false);
  // Writes the transcript held for standard output, if any.
  void FlushStdout();
  bool holds_stdout() const { return !held_.empty(); }

  // The screen alone, for the echo of a typed line.
  void ScreenNewLine();
  void ScrollWindow();
  // Rows and columns 1-based; neither moves the cursor or checks the window.
  void PutCell(int row, int col, unsigned char code);
  void MoveCursor(int row, int col);

  // The cursor, 1-based; column 81 is the state right after column 80 was written.
  int row() const { return screen_.cursor.row + 1; }
  int col() const { return screen_.cursor.col + 1; }
  bool to_stdout() const { return to_stdout_; }
  // The errno of the write to standard output that failed; 0 while none has.
  int stdout_error() const { return stdout_error_; }

 private:
  terminal::Attr CurrentAttr() const;
  void DrawLegendRow();
  void PutChar(unsigned char code);
  void PutGlyph(unsigned char code);
  void WriteStdout(std::string_view bytes, const std::source_location& where);

  // The control codes of printed text (see PutChar).
  void Bell();
  void Tab();
  void Home();
  void CursorRight();
  void CursorLeft();
  void CursorUp();
  void CursorDown();

  terminal::ConsoleHost& host_;
  terminal::CellScreen& screen_;
  TextColor color_;
  bool to_stdout_;       // printed text goes to standard output instead of the screen
  bool holds_;           // ... and is held there until a flush (standard input redirected too)
  bool legend_ = false;  // the function-key legend shows on row 25
  int stdout_error_ = 0;
  std::string held_;                // transcript not yet written
  std::source_location held_from_;  // where the first print held in it was made
};

}  // namespace bankedit
