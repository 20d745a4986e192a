// doorsetup's screens as the tests expect them, written down independently of the program's own
// tables: the BBS type screen, the configuration screen at each of its nine questions, the
// closing lines, "^C" and the fatal report. Check one with ModelShows / TerminalShows
// (screen_table.h).
#pragma once

#include <array>
#include <regex>
#include <string>
#include <string_view>

#include "tests/support/screen_table.h"

namespace testkit {

namespace dos {
inline constexpr int Cyan = 3;
inline constexpr int Magenta = 5;
}  // namespace dos

// The first screen, waiting for the number after "==>" in column 21.
inline const ExpectedScreen BbsTypeScreen = {
    .rows =
        {
            {1, dos::Yellow, " "},
            {2, dos::Yellow, "                      ZANDORO SETUP PROGRAM"},
            {3, dos::BrightWhite, "                      ----------------------------"},
            {4, dos::BrightWhite, " "},
            {5, dos::BrightWhite, " "},
            {6, dos::BrightWhite, "              Answer all Questions to setup Zandoro"},
            {7, dos::Yellow, " "},
            {8, dos::Yellow, " "},
            {9, dos::Yellow, "                Choose BBS software type your running."},
            {10, dos::Yellow, " "},
            {11, dos::Yellow,
             "               1. Wildcat prior to V3.0 (or callinfo.bbs compatible)"},
            {12, dos::Yellow, "               2. Spitfire (or SFDoors.dat compatible)"},
            {13, dos::Yellow, "               3. GAP or WILDCAT 3.0+ (or Door.sys compatible)"},
            {14, dos::Yellow, "               4. PCBoard (or PCBoard.sys compatible)"},
            {15, dos::Yellow, "               5. QuickBBS (or Dorinfox.def compatible)"},
            {16, dos::BrightWhite, "                 ==>"},
        },
    .cursor_row = 16,
    .cursor_col = 21,
    .waits_for_line = true,
};

// The rows of the configuration screen that are not questions.
inline const ScreenRow ConfigTextRows[] = {
    {1, dos::BrightWhite, " "},
    {2, dos::Yellow, "                   Configuration File Setup"},
    {3, dos::BrightWhite, "                   ------------------------"},
    {4, dos::BrightWhite, " "},
    {8, dos::BrightWhite, "Board Information File Path and Name "},
    {9, dos::BrightWhite, "This is the path to the following depending on BBS Software"},
    {10, dos::BrightWhite, "Wildcat prior to V3.0 --> Callinfo.bbs   Spitfire --> SFDoors.dat"},
    {11, dos::BrightWhite, "GAP or WILDCAT 3.0+ ----> Door.sys       PCBoard ---> PCBoard.sys"},
    {12, dos::BrightWhite, "QuickBBS -> DorinfoX.def (the X is 1 or 2 for whichever node)"},
    {13, dos::BrightWhite, " "},
    {14, dos::Cyan, "A proper example would be: C:\\Wildcat\\Callinfo.bbs"},
    {16, dos::Cyan, "Path to color bulletin (Ex: C:\\bulletin\\Color.SCR) : "},
    {18, dos::Cyan, "Path to mono Bulletin (Ex: C:\\Bulletin\\Mono.BBS) : "},
};

// The nine questions in the order asked: the row, the prompt and its colour; every answer shows
// in cyan right after its prompt.
struct ConfigQuestion {
  int row;
  std::string_view prompt;
  int fg = dos::Cyan;
};
inline constexpr ConfigQuestion ConfigQuestions[] = {
    {5, "Enter name of BBS : "},
    {6, "Your first name : "},
    {7, "Your Last name : "},
    {15, " File Path and Name =>", dos::BrightWhite},
    {17, "=>"},
    {19, "=>"},
    {20, "Baud Rate to Lock DTE or NO for no lock : "},
    {21, "O for One Play per day or U for Unlimited (I recommend O) : "},
    {22, "Turns per play (I recommend 10) : "},
};

using ConfigAnswers = std::array<std::string, 9>;

// The configuration screen with the first `answered` answers given (each fitting on its row),
// waiting at the next question with `typed` echoed; with all nine given, the cursor stands at
// the start of row 23.
inline ExpectedScreen ConfigScreen(const ConfigAnswers& answers, std::size_t answered,
                                   std::string_view typed = {}) {
  ExpectedScreen screen;
  const int next_row = answered < 9 ? ConfigQuestions[answered].row : 23;
  for (const ScreenRow& row : ConfigTextRows) {
    if (row.row < next_row) screen.rows.push_back(row);
  }
  for (std::size_t i = 0; i < answered + 1 && i < 9; ++i) {
    const ConfigQuestion& q = ConfigQuestions[i];
    const std::string answer = i < answered ? answers[i] : std::string(typed);
    screen.rows.push_back({q.row, q.fg, std::string(q.prompt)});
    if (!answer.empty()) {
      screen.rows.push_back(
          {q.row, dos::Cyan, answer, dos::Black, static_cast<int>(q.prompt.size()) + 1});
    }
  }
  if (answered < 9) {
    screen.cursor_row = next_row;
    screen.cursor_col =
        static_cast<int>(ConfigQuestions[answered].prompt.size() + typed.size()) + 1;
    screen.waits_for_line = true;
  } else {
    screen.cursor_row = 23;
  }
  return screen;
}

// The closing lines below the last answer, the cursor left under them.
inline const ExpectedScreen ClosingLines = {
    .rows =
        {
            {23, dos::Cyan, " "},
            {24, dos::Magenta, "Your Trivia.Cfg File Was Created!"},
        },
    .cursor_row = 25,
    .cursor_col = 1,
};

// The whole screen a normal run ends on.
inline ExpectedScreen FinishedScreen(const ConfigAnswers& answers) {
  return Below(ConfigScreen(answers, 9), ClosingLines);
}

// The break key's mark.
inline constexpr std::string_view BreakMark = "^C";

// The fatal report as a screen row and as the bytes written: the number, then the location.
inline const std::regex RunErrorRow("^Runtime error ([0-9]+) at [0-9A-F]{4}:[0-9A-F]{4} *$");
inline const std::regex RunErrorText("Runtime error ([0-9]+) at [0-9A-F]{4}:[0-9A-F]{4}\r\n");

// The number of the fatal report on screen row text `row`, -1 when it holds none.
inline int RunErrorNumber(const std::string& row) {
  std::smatch match;
  return std::regex_match(row, match, RunErrorRow) ? std::stoi(match[1].str()) : -1;
}

}  // namespace testkit
