// What the end-to-end tests of bankedit share: the program started in a fresh directory, waits
// for its prompts and its end, the screen read cell by cell, and QUESTION.DAT records as bytes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/fault_shim.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace testkit {

using std::chrono::milliseconds;

// Palette indexes of the DOS colours as a terminal shows them.
inline constexpr int kLightGrey = 7;
inline constexpr int kLightBlue = 12;
inline constexpr int kLightCyan = 14;
inline constexpr int kLightRed = 9;
inline constexpr int kYellow = 11;
inline constexpr int kBrightWhite = 15;
inline constexpr int kBlack = 0;

inline constexpr std::size_t kRecordSize = 303;
inline constexpr std::size_t kBlankListRecords = 501;

inline constexpr std::string_view kStartPrompt = "                      ==>? ";
inline constexpr int kStartPromptRow = 11;
inline constexpr int kStartPromptCol = 28;  // just after "==>? "
inline constexpr std::string_view kHitAnyKey = "Hit any key to return to system";

// A screen row: its text (the rest of the 80 columns blank) and the colour of its glyphs.
struct RowSpec {
  int row;
  int fg;
  std::string text;
};

inline const std::vector<RowSpec> kStartMenuRows = {
    {4, kLightCyan, "                 TRIVIA QUESTION EDITOR AND LIST MAKER"},
    {5, kLightCyan, "                 -------------------------------------"},
    {8, kBrightWhite, "                      1. TRIVIA QUESTION EDITOR"},
    {9, kBrightWhite, "                      2. MAKE A NEW TRIVIA LIST"},
    {10, kBrightWhite, "                      3. EXIT PROGRAM"},
    {11, kBrightWhite, "                      ==>? "},
};

inline std::string Padded(std::string_view text) {
  std::string row(text);
  row.resize(80, ' ');
  return row;
}

// Checks the row's text over all 80 columns, the colour of each glyph, and that every cell of
// the row was drawn on black with explicit colours (never the terminal's defaults).
inline void ExpectRow(const PtySession& s, const RowSpec& want) {
  SCOPED_TRACE("row " + std::to_string(want.row));
  EXPECT_EQ(s.RowText(want.row), Padded(want.text));
  for (int col = 1; col <= 80; ++col) {
    const testkit::ScreenCell cell = s.Cell(want.row, col);
    EXPECT_EQ(cell.bg, kBlack) << "col " << col;
    EXPECT_NE(cell.fg, testkit::kDefaultColour) << "col " << col;
    if (col <= static_cast<int>(want.text.size()) && want.text[col - 1] != ' ') {
      EXPECT_EQ(cell.fg, want.fg) << "col " << col;
      EXPECT_FALSE(cell.blink) << "col " << col;
    }
  }
}

// Every listed row as specified, every other row of the 25 blank on black.
inline void ExpectScreen(const PtySession& s, const std::vector<RowSpec>& rows) {
  for (int row = 1; row <= 25; ++row) {
    RowSpec want{row, kLightGrey, ""};
    for (const RowSpec& listed : rows) {
      if (listed.row == row) want = listed;
    }
    ExpectRow(s, want);
  }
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

inline testing::AssertionResult WaitForStartMenu(PtySession& s) {
  testing::AssertionResult shown = s.WaitForText(kStartPromptRow, "==>? ");
  if (!shown) return shown;
  return WaitForPrompt(s, kStartPromptRow, kStartPromptCol);
}

// The key wait pauses and throws away keys typed during the pause, so a key is sent again and
// again until the program has ended.
inline ProcessStatus PressKeysUntilExit(PtySession& s, std::string_view key = "k") {
  const auto deadline = testkit::Clock::now() + testkit::kDefaultTimeout;
  while (testkit::Clock::now() < deadline) {
    s.Send(key);
    const ProcessStatus status = s.WaitExit(milliseconds(100));
    if (!status.timed_out()) return status;
  }
  return ProcessStatus::TimedOut();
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
  ChildSpec Spec() const {
    ChildSpec child;
    child.argv = {BANKEDIT_PATH};
    child.cwd = dir_.str();
    return child;
  }

  // The same, with file faults injected into the calls on QUESTION.DAT.
  ChildSpec FaultySpec(const std::vector<testkit::Fault>& faults) const {
    ChildSpec child = Spec();
    std::string setting;
    for (const testkit::Fault& fault : faults) {
      if (!setting.empty()) setting += ',';
      setting += testkit::Setting({fault});
    }
    child.env["LD_PRELOAD"] = testkit::kLibraryPath;
    child.env[testkit::kSettingVariable] = setting;
    std::string asan = testkit::kAsanOptions;
    if (const char* own = std::getenv("ASAN_OPTIONS")) asan = std::string(own) + ":" + asan;
    child.env["ASAN_OPTIONS"] = asan;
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

}  // namespace testkit
