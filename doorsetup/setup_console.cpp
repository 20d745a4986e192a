#include "doorsetup/setup_console.h"

#include <string>

#include "doorsetup/read_integer.h"
#include "doorsetup/run_location.h"

namespace doorsetup {
namespace {

constexpr std::uint8_t CR = 13;
constexpr terminal::Attr TextModeColor{7, 0, false};

}  // namespace

// The number reader's characters: the unread part of the last typed line, a new line read
// through the line editor when it is used up.
class SetupConsole::TypedLines final : public TypedChars {
 public:
  explicit TypedLines(SetupConsole& console) : console_(console) {}
  std::uint8_t Peek() override {
    if (console_.editor_.unread() == 0) console_.ReadTypedLine();
    return console_.editor_.Peek();
  }
  void Skip() override { console_.editor_.Skip(); }

 private:
  SetupConsole& console_;
};

SetupConsole::SetupConsole(terminal::ConsoleHost& host) : host_(host) {
  // Until text mode is set, printing uses the colour found under the cursor, without blinking.
  terminal::CellScreen& screen = host_.screen();
  attr_ = screen.at(screen.cursor.row, screen.cursor.col).attr;
  attr_.blink = false;
  screen.cursor.visible = false;
}

void SetupConsole::SetTextMode() {
  attr_ = TextModeColor;
  ClearScreen();
}

void SetupConsole::ClearScreen() {
  terminal::CellScreen& screen = host_.screen();
  screen.FillRows(0, terminal::Rows - 1, attr_);
  screen.cursor.row = 0;
  screen.cursor.col = 0;
}

void SetupConsole::SetTextColor(int fg) {
  attr_.fg = static_cast<std::uint8_t>(fg & 0x0F);
}

void SetupConsole::PrintText(std::string_view text) {
  Write(text);
  CheckBreak();
}

void SetupConsole::PrintLine(std::string_view text) {
  Write(text);
  NewLine();
  CheckBreak();
}

void SetupConsole::ReadLine(std::string& line) {
  TypedLines chars(*this);
  line.clear();
  while (chars.Peek() != CR) {
    line += static_cast<char>(chars.Peek());
    chars.Skip();
  }
  chars.Skip();  // CR
  chars.Skip();  // LF
}

IoResult SetupConsole::ReadInteger(std::int16_t& value) {
  TypedLines chars(*this);
  return ReadIntegerFrom(chars, value);
}

void SetupConsole::PrintRunError(const RunErrorRaised& error) {
  const std::string report =
      "Runtime error " + std::to_string(error.code) + " at " + FormatLocation(error.where);
  if (host_.stdout_is_console()) {
    Write(report);
    NewLine();
    return;
  }
  // The run ends with the error's number whether or not the report could be written.
  (void)host_.WriteStdout(report + "\r\n");
}

void SetupConsole::Put(std::uint8_t code) {
  terminal::CellScreen& screen = host_.screen();
  screen.Set(screen.cursor.row, screen.cursor.col, terminal::Cell{code, attr_});
  if (++screen.cursor.col == terminal::Cols) {
    screen.cursor.col = 0;
    LineFeed();
  }
}

void SetupConsole::Write(std::string_view text) {
  for (unsigned char c : text) Put(c);
}

void SetupConsole::NewLine() {
  host_.screen().cursor.col = 0;
  LineFeed();
}

void SetupConsole::LineFeed() {
  terminal::CellScreen& screen = host_.screen();
  if (screen.cursor.row == terminal::Rows - 1) {
    screen.ScrollUp(0, terminal::Rows - 1, attr_);
  } else {
    ++screen.cursor.row;
  }
}

void SetupConsole::Show(const std::vector<Echo>& echoes) {
  terminal::Cursor& cursor = host_.screen().cursor;
  for (const Echo& echo : echoes) {
    switch (echo.kind) {
      case Echo::Kind::Put:
        Put(echo.code);
        break;
      case Echo::Kind::Erase:
        --cursor.col;
        host_.screen().Set(cursor.row, cursor.col, terminal::Cell{' ', attr_});
        break;
      case Echo::Kind::LineEnd:
        NewLine();
        break;
    }
  }
}

void SetupConsole::CheckBreak() {
  // Keys typed ahead are held up to what a terminal's own input queue holds: a flood of input (a
  // paste, a stuck key, random bytes) waits in the terminal instead of growing without bound here.
  constexpr std::size_t TypeAheadLimit = 4096;
  while (typed_ahead_.size() < TypeAheadLimit) {
    const std::optional<terminal::Key> key = host_.keyboard().Poll();
    if (!key) return;
    // A keyboard that has gone (the terminal hung up) can give no more keys: the run ends as
    // by the break key.
    if (IsBreakKey(*key) || key->kind == terminal::KeyKind::EndOfInput) EndWithBreak();
    typed_ahead_.push_back(*key);
  }
}

void SetupConsole::EndWithBreak() {
  typed_ahead_.clear();
  host_.keyboard().Discard();
  host_.screen().cursor.visible = false;
  Write("^C");
  throw BreakRaised{};
}

terminal::Key SetupConsole::NextKey() {
  CheckBreak();
  terminal::Key key;
  if (!typed_ahead_.empty()) {
    key = typed_ahead_.front();
    typed_ahead_.pop_front();
  } else {
    terminal::Cursor& cursor = host_.screen().cursor;
    cursor.visible = true;
    cursor.shape = terminal::CursorShape::Underline;
    key = host_.keyboard().Next();
    cursor.visible = false;
  }
  if (IsBreakKey(key) || key.kind == terminal::KeyKind::EndOfInput) EndWithBreak();
  return key;
}

void SetupConsole::ReadTypedLine() {
  editor_.BeginLine();
  std::vector<Echo> echoes;
  for (;;) {
    const terminal::Key key = NextKey();
    echoes.clear();
    const bool ended = editor_.Press(key, host_.screen().cursor.col + 1, echoes);
    Show(echoes);
    if (ended) return;
  }
}

}  // namespace doorsetup
