// The setup program's console: the 80x25 screen of the cell model with all 25 rows scrolling,
// the foreground colour on black, printing, the keyboard line editor with its 128-byte buffer and
// recall mark, the number reader, and the break key (Ctrl-\ or SIGINT: "^C", then the run ends).
// It always works on the controlling terminal's keyboard, whatever standard input is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "doorsetup/io_result.h"
#include "terminal/console_host.h"

namespace doorsetup {

inline constexpr std::size_t MaxInputLength = 126;

class SetupConsole {
 public:
  explicit SetupConsole(terminal::ConsoleHost& host);
  SetupConsole(const SetupConsole&) = delete;
  SetupConsole& operator=(const SetupConsole&) = delete;

  IoResult SetTextMode();
  IoResult ClearScreen();
  IoResult SetTextColor(int fg);
  IoResult PrintText(std::string_view text);
  IoResult PrintLine(std::string_view text);
  // The next line typed through the line editor, without its line end.
  IoResult ReadLine(std::string& line);
  // A whole number read from the typed lines; 106 (and 0) when the text is not one.
  IoResult ReadInteger(std::int16_t& value);

  // The report of a fatal error, at the cursor: "Runtime error N at SSSS:OOOO" and a line end.
  void PrintRunError(const RunErrorRaised& error);

  // Private members: the implementation's.
};

}  // namespace doorsetup
