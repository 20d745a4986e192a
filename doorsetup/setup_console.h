// The setup program's console: the 80x25 screen of the cell model with all 25 rows scrolling,
// the foreground colour on black, printing, the keyboard line editor with its 128-byte buffer and
// recall mark, the number reader, and the break key (Ctrl-\ or SIGINT: "^C", then the run ends).
// It always works on the controlling terminal's keyboard, whatever standard input is.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "doorsetup/io_result.h"
#include "doorsetup/line_editor.h"
#include "terminal/console_host.h"

namespace doorsetup {

class SetupConsole {
 public:
  explicit SetupConsole(terminal::ConsoleHost& host);
  SetupConsole(const SetupConsole&) = delete;
  SetupConsole& operator=(const SetupConsole&) = delete;

  // Printing and line input on the screen never fail: these steps have no result to test.
  void SetTextMode();
  void ClearScreen();
  void SetTextColor(int fg);
  void PrintText(std::string_view text);
  void PrintLine(std::string_view text);
  // The next line typed through the line editor, without its line end.
  void ReadLine(std::string& line);
  // A whole number read from the typed lines; 106 (and 0) when the text is not one.
  IoResult ReadInteger(std::int16_t& value);

  // The report of a fatal error: "Runtime error N at SSSS:OOOO" and CR LF, at the cursor when
  // standard output is the console, else to standard output.
  void PrintRunError(const RunErrorRaised& error);

 private:
  class TypedLines;

  // The output rules: a character at the cursor, wrapping after column 80; a line end; a move
  // below row 25 scrolls all 25 rows up, the new row blank in the current colour.
  void Put(std::uint8_t code);
  void Write(std::string_view text);
  void NewLine();
  void LineFeed();
  void Show(const std::vector<Echo>& echoes);

  // The break key, looked for among the keys that have arrived (kept for the line editor).
  void CheckBreak();
  // The keys typed ahead are thrown away, "^C" goes at the cursor and BreakRaised is thrown.
  [[noreturn]] void EndWithBreak();
  // The next key for the line editor; the cursor shows while it waits.
  terminal::Key NextKey();
  // One line typed through the line editor, up to Enter.
  void ReadTypedLine();

  terminal::ConsoleHost& host_;
  // The colour that printing and erasing use (the background stays as SetTextMode left it).
  terminal::Attr attr_;
  LineEditor editor_;
  std::deque<terminal::Key> typed_ahead_;
};

}  // namespace doorsetup
