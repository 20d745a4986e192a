// What the end-to-end tests of bankedit share: the program started in a fresh directory
// (Bankedit, BankeditTest, FaultySpec), waits for its screens, prompts and end (WaitForScreen,
// WaitForStartMenu, WaitForPrompt, WaitForRawMode, PressKeysUntilExit, WaitExitPastKeyWait),
// steps through it (OpenListMaker, ConfirmListMaker, OpenEditorMenu, ToEditorMenu, PressBreak),
// the fatal reports (ExpectListMakerReport, ExpectEditorReport), and QUESTION.DAT records as
// bytes (Record, BlankRecord, Filled, Numbered, Records, WithRecord). The expected
// screens are in bankedit_screens.h; the terminal checks in terminal_checks.h.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/bankedit_screens.h"
#include "tests/support/child_process.h"
#include "tests/support/fault_shim.h"
#include "tests/support/job_control.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_oracle.h"
#include "tests/support/screen_table.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_checks.h"

namespace testkit {

using std::chrono::milliseconds;

// Palette indexes of the DOS colours as a terminal shows them, for checks of single cells (the
// screen tables in bankedit_screens.h use the DOS numbers).
inline constexpr int LightGrey = PaletteIndex(dos::LightGrey);
inline constexpr int LightBlue = PaletteIndex(dos::LightBlue);
inline constexpr int LightCyan = PaletteIndex(dos::LightCyan);
inline constexpr int LightRed = PaletteIndex(dos::LightRed);
inline constexpr int Yellow = PaletteIndex(dos::Yellow);
inline constexpr int BrightWhite = PaletteIndex(dos::BrightWhite);
inline constexpr int Black = PaletteIndex(dos::Black);

inline constexpr std::size_t RecordSize = 303;
inline constexpr std::size_t BlankListRecords = 501;

// The start menu's prompt, and where its answer starts.
inline const std::string StartPrompt = StartMenuScreen.Text(StartMenuScreen.cursor_row);
inline const int StartPromptRow = StartMenuScreen.cursor_row;
inline const int StartPromptCol = StartMenuScreen.cursor_col;

// The text of a table's row without its leading blanks, as it is searched for on any row or in
// the bytes written.
inline std::string Words(const ExpectedScreen& screen, int row) {
  const std::string text = screen.Text(row);
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

// The text window's last row, and what a refused answer at the start menu brings.
inline constexpr int TextWindowBottom = 24;
inline const std::string RedoFromStart = "Redo from start";

// The start menu after answers 1 to n were refused, `refused(i)` being the i-th, once the menu has
// scrolled out of the text window (rows 1 to 24): from the bottom up the prompt waiting again,
// "Redo from start", a blank row, the refused answer n, "Redo from start", ... Row 25 stays blank.
template <typename Refused>
ExpectedScreen StartMenuAfterRefusals(int n, Refused refused) {
  ExpectedScreen screen;
  screen.cursor_row = TextWindowBottom;
  screen.cursor_col = StartPromptCol;
  screen.waits_for_line = true;
  for (int k = 0, row = TextWindowBottom; row >= 1; ++k, row = TextWindowBottom - 3 * k) {
    screen.rows.push_back(
        {row, dos::BrightWhite, k == 0 ? StartPrompt : StartPrompt + refused(n - k + 1)});
    if (row > 1) screen.rows.push_back({row - 1, dos::BrightWhite, RedoFromStart});
  }
  std::sort(screen.rows.begin(), screen.rows.end(),
            [](const ScreenRow& a, const ScreenRow& b) { return a.row < b.row; });
  return screen;
}

// The start menu's title, its exit choice and its prompt, as searched for.
inline const std::string StartMenuTitle = Words(StartMenuScreen, StartMenuScreen.rows.front().row);
inline const std::string ExitChoice = Words(StartMenuScreen, 10);
inline const std::string StartPromptWords = Words(StartMenuScreen, StartPromptRow);

// The number of the list maker's source file: the first half of the address in its reports.
inline constexpr std::string_view ListMakerFile = "000E";

// `text` and blanks to the full 80 columns, as PtySession::RowText reads a row.
inline std::string Padded(std::string_view text) {
  std::string row(text);
  row.resize(80, ' ');
  return row;
}

// Waits, after Enter on the refused `answer`, for the start prompt waiting again below "Redo from
// start", the refused answer two rows above (rows are the terminal's, which on a small terminal
// follow the cursor).
inline testing::AssertionResult WaitForPromptAfterRefusal(PtySession& s,
                                                          const std::string& answer) {
  return s.WaitFor(
      [&](const PtySession& p) {
        const CursorState c = p.Cursor();
        return c.visible && c.row > 3 && c.col == StartPromptCol &&
               p.RowText(c.row) == Padded(StartPrompt) &&
               p.RowText(c.row - 1) == Padded(RedoFromStart) &&
               p.RowText(c.row - 3) == Padded(StartPrompt + answer);
      },
      "the prompt again after refusing " + answer);
}

// bankedit, started in `dir`.
inline ChildSpec Bankedit(const TempDir& dir) {
  ChildSpec child;
  child.argv = {BANKEDIT_PATH};
  child.cwd = dir.str();
  return child;
}

// Reads output until the terminal shows `screen` (from model row `top` on, see TerminalShows);
// on timeout the failure says what differs.
inline testing::AssertionResult WaitForScreen(PtySession& s, const ExpectedScreen& screen,
                                              int top = 1) {
  if (s.WaitFor([&](const PtySession& p) { return bool(TerminalShows(p, screen, top)); },
                "the expected screen")) {
    return testing::AssertionSuccess();
  }
  return TerminalShows(s, screen, top);
}

// A line input waits for a key with the cursor (visible, underline) at row, col.
inline testing::AssertionResult WaitForPrompt(PtySession& s, int row, int col) {
  return s.WaitFor(
      [&](const PtySession& p) {
        const testkit::CursorState c = p.Cursor();
        return c.visible && c.row == row && c.col == col;
      },
      "the cursor waiting at row " + std::to_string(row) + ", column " + std::to_string(col));
}

// The program has put the terminal in raw mode, so keys sent from now on reach it as typed (sent
// earlier, the line discipline would still turn CR into LF).
inline testing::AssertionResult WaitForRawMode(PtySession& s) {
  return s.WaitFor([](const PtySession& p) { return (p.Modes().c_lflag & ICANON) == 0; },
                   "raw mode");
}

// The whole start menu, its cursor waiting at the prompt.
inline testing::AssertionResult WaitForStartMenu(PtySession& s) {
  return WaitForScreen(s, StartMenuScreen);
}

// The key wait pauses and throws away keys typed during the pause, so a key is sent again and
// again until the program has ended.
inline ProcessStatus PressKeysUntilExit(PtySession& s, std::string_view key = "k") {
  // Where the program holds the terminal raw, no key goes once it has given it back: that key
  // would be echoed after its last output.
  const bool raw_at_first = IsRaw(s.Modes());
  const auto waiting = [raw_at_first](const PtySession& p) {
    return raw_at_first ? HoldsTerminal(p) : !p.ended();
  };
  const auto deadline = testkit::Clock::now() + testkit::DefaultTimeout;
  while (testkit::Clock::now() < deadline && waiting(s)) {
    s.Send(key);
    s.WaitFor([&](const PtySession& p) { return !waiting(p); }, "the program's end",
              milliseconds(100));
  }
  return s.WaitExit();
}

// The program's end; when it waits for a key first (after a break or a fatal report), keys are
// pressed until it has ended.
inline ProcessStatus WaitExitPastKeyWait(PtySession& s) {
  const ProcessStatus status = s.WaitExit(milliseconds(300));
  return status.timed_out() ? PressKeysUntilExit(s) : status;
}

// From the start menu to the list maker's whole warning, waiting for its Y/N answer.
inline testing::AssertionResult OpenListMaker(PtySession& s) {
  if (testing::AssertionResult menu = WaitForStartMenu(s); !menu) return menu;
  s.Send("2\r");
  return WaitForScreen(s, ListMakerWarning);
}

// The same, and the blanking confirmed with Y.
inline testing::AssertionResult ConfirmListMaker(PtySession& s) {
  testing::AssertionResult open = OpenListMaker(s);
  if (open) s.Send("y\r");
  return open;
}

// From the start menu through the editor's greeting to its whole menu, waiting for its answer.
inline testing::AssertionResult OpenEditorMenu(PtySession& s) {
  if (testing::AssertionResult menu = WaitForStartMenu(s); !menu) return menu;
  s.Send("1\r");
  if (testing::AssertionResult intro = WaitForScreen(s, EditorIntroScreen); !intro) return intro;
  s.Send("\r");
  return WaitForScreen(s, EditorMenuScreen);
}

// The break key at a prompt, up to the key wait after "*Break*".
inline testing::AssertionResult PressBreak(PtySession& s) {
  s.Send("\x03");
  return s.WaitForScreenContains(HitAnyKey);
}

// The fatal report the list maker ends with below its answered warning: row 17 blank, the
// report of `message` on row 18 (made in source file `file`, when one is given), row 19 blank,
// the key wait on row 20; a key then ends the program with `status`, unshown, the cursor on
// row 21.
inline void ExpectListMakerReport(PtySession& s, const std::string& message, int status,
                                  std::string_view file = {}) {
  ASSERT_TRUE(s.WaitForText(20, HitAnyKey));
  EXPECT_EQ(s.RowText(17), Padded(""));
  const std::string report = s.RowText(18);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(report, match, FatalReportRow)) << report;
  EXPECT_EQ(match[1], message);
  if (!file.empty()) {
    EXPECT_EQ(match[2].str(), file);
  }
  EXPECT_EQ(s.RowText(19), Padded(""));
  EXPECT_EQ(s.RowText(20), Padded(HitAnyKey));
  EXPECT_EQ(PressKeysUntilExit(s), ProcessStatus::Exited(status));
  EXPECT_EQ(s.RowText(20), Padded(HitAnyKey)) << "the key is not shown";
  EXPECT_EQ(s.Cursor().row, 21);
}

// The umask of this process (and so of the programs it starts) for one scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// bankedit started in a fresh directory of its own.
class BankeditTest : public ::testing::Test {
 protected:
  ChildSpec Spec() const { return Bankedit(dir_); }

  // The same, with file faults injected into the calls on QUESTION.DAT.
  ChildSpec FaultySpec(const std::vector<testkit::Fault>& faults) const {
    ChildSpec child = Spec();
    std::string setting;
    for (const testkit::Fault& fault : faults) {
      if (!setting.empty()) setting += ',';
      setting += testkit::Setting({fault});
    }
    child.env["LD_PRELOAD"] = testkit::LibraryPath;
    child.env[testkit::SettingVariable] = setting;
    child.env["ASAN_OPTIONS"] = testkit::ChildAsanOptions();
    return child;
  }

  std::filesystem::path QuestionFile() const { return dir_ / "QUESTION.DAT"; }
  std::string FileBytes() const { return dir_.Read("QUESTION.DAT"); }

  TempDir dir_;
};

// One record's bytes: the number (16 bits, low byte first), then the six text fields as given
// (each padded with `fill` to its width).
inline std::string Record(std::int16_t number, std::string_view question, char fill,
                          std::string_view choice = {}, std::string_view answer = {}) {
  std::string bytes;
  bytes += static_cast<char>(static_cast<std::uint16_t>(number) & 0xFF);
  bytes += static_cast<char>(static_cast<std::uint16_t>(number) >> 8);
  auto field = [&](std::string_view text, std::size_t width) {
    std::string f(text.substr(0, width));
    f.resize(width, fill);
    bytes += f;
  };
  field(question, 60);
  for (int i = 0; i < 4; ++i) field(choice, 60);
  field(answer, 1);
  return bytes;
}

// The record the list maker writes into a file that had none: its number, 60 blanks, zeros.
inline std::string BlankRecord(int n) {
  return Record(static_cast<std::int16_t>(n), std::string(60, ' '), '\0');
}

// A record with six fields of its own (each padded with blanks): the question, the four choices
// and the correct answer.
inline std::string Filled(std::int16_t number, const std::array<std::string_view, 6>& fields) {
  std::string bytes = Record(number, fields[0], ' ').substr(0, 62);
  for (std::size_t i = 1; i < 6; ++i) {
    std::string f(fields[i].substr(0, i < 5 ? 60 : 1));
    f.resize(i < 5 ? 60 : 1, ' ');
    bytes += f;
  }
  return bytes;
}

// Record n of a list whose every slot holds a question: "QUESTION n", "A n" to "D n" and an
// answer letter, numbered n.
inline std::string Numbered(int n) {
  const std::string k = std::to_string(n);
  const std::string answer(1, "ABCD"[n % 4]);
  return Filled(static_cast<std::int16_t>(n),
                {"QUESTION " + k, "A " + k, "B " + k, "C " + k, "D " + k, answer});
}

// Records 1 to `count` made by `record`.
template <typename Make>
std::string Records(int count, Make record) {
  std::string bytes;
  for (int n = 1; n <= count; ++n) bytes += record(n);
  return bytes;
}

// `file` with record n replaced by `record`.
inline std::string WithRecord(std::string file, int n, const std::string& record) {
  file.replace(static_cast<std::size_t>(n - 1) * RecordSize, RecordSize, record);
  return file;
}

// From the start menu through the editor's greeting to its menu: the keys typed.
inline constexpr std::string_view ToEditorMenu = "1\r\r";

// The message of the fatal report shown on any row, "" when there is none.
inline std::string FatalReportOnScreen(const PtySession& s) {
  for (int row = 1; row <= s.rows(); ++row) {
    if (std::string message = FatalReportMessage(s.RowText(row)); !message.empty()) return message;
  }
  return "";
}

// A fatal report on any row, its key wait, and the end with `status` once a key is pressed.
inline void ExpectEditorReport(PtySession& s, const std::string& message, int status) {
  ASSERT_TRUE(s.WaitForScreenContains(HitAnyKey));
  EXPECT_EQ(FatalReportOnScreen(s), message);
  EXPECT_EQ(PressKeysUntilExit(s), ProcessStatus::Exited(status));
}

}  // namespace testkit
