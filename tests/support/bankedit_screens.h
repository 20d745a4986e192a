// bankedit's screens as the tests expect them, written down independently of the program's own
// tables. One table per screen, shared by the in-process and the end-to-end tests; a new screen
// is one more table here. Check one with ModelShows / TerminalShows (screen_table.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/screen_table.h"

namespace testkit {

// The start menu, waiting for its answer after "==>? ".
inline const ExpectedScreen StartMenuScreen = {
    .rows =
        {
            {4, dos::LightCyan, "                 TRIVIA QUESTION EDITOR AND LIST MAKER"},
            {5, dos::LightCyan, "                 -------------------------------------"},
            {8, dos::BrightWhite, "                      1. TRIVIA QUESTION EDITOR"},
            {9, dos::BrightWhite, "                      2. MAKE A NEW TRIVIA LIST"},
            {10, dos::BrightWhite, "                      3. EXIT PROGRAM"},
            {11, dos::BrightWhite, "                      ==>? "},
        },
    .cursor_row = 11,
    .cursor_col = 28,
    .waits_for_line = true,
};

// The list maker's warning, waiting for the Y/N answer.
inline const ExpectedScreen ListMakerWarning = {
    .rows =
        {
            {1, dos::BrightWhite, "                      TRIVIA LIST MAKER "},
            {2, dos::LightBlue, "                      -----------------"},
            {4, dos::LightCyan, "          THIS PROGRAM WILL MAKE A NEW QUESTION.DAT FILE "},
            {5, dos::LightCyan, "          SO THAT YOU MAY ADD NEW ZANDORO QUESTIONS "},
            {7, dos::Yellow,
             "  IF YOU RUN THIS PROGRAM WITHIN YOUR CURRENT GAME DIRECTORY IT WILL"},
            {8, dos::Yellow, "           DELETE ALL EXISTING QUESTIONS FOR ZANDORO"},
            {10, dos::Yellow, "       RENAME YOUR QUESTION.DAT FILE QUESTION.OLD THEN RUN THIS!"},
            {13, dos::Yellow, "      PLEASE READ THE INSTRUCTION FOR CREATING TRIVIA LISTS!"},
            {16, dos::BrightWhite, "              DO YOU WISH TO CONTINUE (Y/N)? "},
        },
    .cursor_row = 16,
    .cursor_col = 46,
    .waits_for_line = true,
};

// The refusal, printed below the warning and its answer: see ListMakerAborted.
inline const ExpectedScreen ProgramAborted = {
    .rows = {{19, dos::LightRed, "                         PROGRAM ABORTED!"}},
    .cursor_row = 20,
    .cursor_col = 1,
};

// The whole screen the list maker ends on after `answer` refused the blanking.
inline ExpectedScreen ListMakerAborted(std::string_view answer) {
  return Below(Answered(ListMakerWarning, answer), ProgramAborted);
}

// The list maker's closing message after the blanking.
inline const ExpectedScreen ListCreated = {
    .rows =
        {
            {1, dos::Yellow, "         A NEW BLANK TRIVIA LIST HAS BEEN CREATED!"},
            {2, dos::Yellow, "  USE QUESTION EDITOR OPTION TO ADD THE NEW QUESTIONS!"},
        },
    .cursor_row = 3,
    .cursor_col = 1,
};

// The editor's greeting, once after choice 1, waiting for Enter.
inline const ExpectedScreen EditorIntroScreen = {
    .rows =
        {
            {2, dos::LightRed, "                       TRIVIA QUESTION EDITOR"},
            {3, dos::LightRed, "                       ----------------------"},
            {7, dos::LightCyan,
             "  THIS PROGRAM WILL ALLOW YOU TO VIEW OR ADD QUESTIONS TO THE GAME OF "},
            {8, dos::LightCyan, "  ZANDORO.  PLEASE FOLLOW THE INSTRUCTIONS THAT CAME WITH THE"},
            {9, dos::LightCyan,
             "  PROGRAM AND ADHERE TO THE GUIDELINES FOR QUESTION CONSTRUCTION."},
            {13, dos::LightBlue, "                      <PRESS ENTER TO CONTINUE>"},
        },
    .cursor_row = 13,
    .cursor_col = 48,
    .waits_for_line = true,
};

// The editor menu, waiting for its answer; only the title's cells have the blue background.
inline const ExpectedScreen EditorMenuScreen = {
    .rows =
        {
            {3, dos::Yellow, "TRIVIA EDITOR MENU", dos::Blue, 26},
            {4, dos::LightRed, "                        --------------------"},
            {6, dos::BrightWhite,
             "                         1.  VIEW QUESTION                     "},
            {7, dos::BrightWhite, "                         2.  EDIT QUESTION"},
            {8, dos::BrightWhite, "                         3.  ADD NEW QUESTION"},
            {9, dos::BrightWhite, "                         4.  QUIT"},
            {11, dos::BrightWhite, "                                => "},
        },
    .cursor_row = 11,
    .cursor_col = 36,
    .waits_for_line = true,
};

// The viewer's question-number prompt on its cleared screen (view and edit mode alike).
inline const ExpectedScreen ViewerPromptScreen = {
    .rows = {{2, dos::LightCyan, "ENTER THE QUESTION TO VIEW (1 TO 500) => "}},
    .cursor_row = 2,
    .cursor_col = 42,
    .waits_for_line = true,
};

// A shown question: the 303 bytes of `record` printed from row `top` on (its two empty lines
// first), the number as stored in the record, every character of every field. The cursor stands
// on the row below the correct answer.
inline ExpectedScreen ShownQuestion(std::string_view record, int top) {
  const auto number = static_cast<std::int16_t>(static_cast<unsigned char>(record[0]) |
                                                static_cast<unsigned char>(record[1]) << 8);
  const std::string shown = number < 0 ? std::to_string(number) : " " + std::to_string(number);
  auto field = [&](std::size_t at, std::size_t width) {
    return std::string(record.substr(at, width));
  };
  return {
      .rows =
          {
              {top + 2, dos::LightRed, "   QUESTION #" + shown},
              {top + 4, dos::BrightWhite, "   1. QUESTION: " + field(2, 60)},
              {top + 6, dos::BrightWhite, "      ANSWERS"},
              {top + 7, dos::BrightWhite, "   2. A: " + field(62, 60)},
              {top + 8, dos::BrightWhite, "   3. B: " + field(122, 60)},
              {top + 9, dos::BrightWhite, "   4. C: " + field(182, 60)},
              {top + 10, dos::BrightWhite, "   5. D: " + field(242, 60)},
              {top + 12, dos::BrightWhite, "   6. CORRECT ANSWER: " + field(302, 1)},
          },
      .cursor_row = top + 13,
      .cursor_col = 1,
  };
}

// `screen` with one more prompt, in bright white, `below` rows under the cursor's row.
inline ExpectedScreen ThenPrompt(const ExpectedScreen& screen, std::string_view prompt,
                                 int below = 0) {
  const int row = screen.cursor_row + below;
  return Below(screen, {.rows = {{row, dos::BrightWhite, std::string(prompt)}},
                        .cursor_row = row,
                        .cursor_col = static_cast<int>(prompt.size()) + 1,
                        .waits_for_line = true});
}

// The prompts under a shown question, each after the empty line printed before it.
inline constexpr std::string_view ContinuePrompt = "                <PRESS ENTER TO CONTINUE>";
inline constexpr std::string_view WhichFieldPrompt = "         EDIT WHICH FIELD (1 - 6) => ";
inline constexpr std::string_view EditMorePrompt =
    "DO YOU WISH TO EDIT MORE ON THIS QUESTION? (Y/N) => ? ";
inline constexpr std::string_view AddAnotherPrompt = " ADD ANOTHER QUESTION (Y/N) ? ";
// The six prompts of a new question or a new field value, in the order the adder asks them.
inline constexpr std::string_view FieldPrompts[] = {
    " NEW QUESTION : ", " NEW A: ", " NEW B: ", " NEW C: ", " NEW D: ", " NEW ANSWER: ",
};

// The viewer after `typed` at its prompt showed the question of `record`, waiting at the prompt
// that follows: the continue prompt in view mode, the field editor's first in edit mode.
inline ExpectedScreen ViewedQuestion(std::string_view typed, std::string_view record,
                                     bool edit_mode = false) {
  const ExpectedScreen shown = Below(Answered(ViewerPromptScreen, typed),
                                     ShownQuestion(record, ViewerPromptScreen.cursor_row + 1));
  return edit_mode ? ThenPrompt(shown, WhichFieldPrompt, 1) : ThenPrompt(shown, ContinuePrompt, 2);
}

// The adder's screen with the six answers `typed` (as echoed) after their prompts, waiting for
// the Y/N answer.
inline ExpectedScreen AddedQuestion(const std::vector<std::string>& typed) {
  ExpectedScreen screen;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const int row = 3 + static_cast<int>(i);
    screen.rows.push_back({row, dos::BrightWhite, std::string(FieldPrompts[i]) + typed[i]});
  }
  screen.cursor_row = 3 + static_cast<int>(typed.size());
  return ThenPrompt(screen, AddAnotherPrompt, 1);
}

// All 500 slots taken: the adder's list-full screen, waiting for Enter.
inline const ExpectedScreen ListFullScreen = {
    .rows =
        {
            {3, dos::Yellow, "                    SORRY BUT ALL 500 QUESTIONS ARE COMPLETED!"},
            {4, dos::Yellow, "                  FOLLOW THE DIRECTIONS FOR STARTING A NEW LIST!"},
            {7, dos::BrightWhite, "                           < PRESS ENTER TO CONTINE >? "},
        },
    .cursor_row = 7,
    .cursor_col = 56,
    .waits_for_line = true,
};

// The key wait after a fatal report or a break, on the console.
inline constexpr std::string_view HitAnyKey = "Hit any key to return to system";

// A fatal report as a screen row (padded with blanks) and as written to a redirected standard
// output or to standard error; the first group is the message, the second the number of the
// source file whose call failed (the first half of the address).
inline const std::regex FatalReportRow(
    "^(.*) in module BANKEDIT at address ([0-9A-F]{4}):[0-9A-F]{4} *$");
inline const std::regex FatalReportText(
    "\r\n(.*) in module BANKEDIT at address ([0-9A-F]{4}):[0-9A-F]{4}\r\n");

// The message of the fatal report on screen row text `row`, "" when the row holds none.
inline std::string FatalReportMessage(const std::string& row) {
  std::smatch match;
  return std::regex_match(row, match, FatalReportRow) ? match[1].str() : "";
}

// The message of the fatal report that is the whole of `text` (a stream's output from the
// report on), else a line that says there is none and shows `text`.
inline std::string FatalReportInText(const std::string& text) {
  std::smatch match;
  if (!std::regex_match(text, match, FatalReportText)) return "no report in \"" + text + "\"";
  return match[1].str();
}

// Row 25 with the function-key legend: 1 in column 1, 2 in column 9, ..., 10 in columns 73-74.
inline std::string LegendRow() {
  std::string row(80, ' ');
  for (int key = 1; key <= 10; ++key) {
    const std::string number = std::to_string(key);
    std::copy(number.begin(), number.end(), row.begin() + (key - 1) * 8);
  }
  return row;
}

}  // namespace testkit
