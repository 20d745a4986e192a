// bankedit's screens as the tests expect them, written down independently of the program's own
// tables. One table per screen, shared by the in-process and the end-to-end tests; a new screen
// is one more table here. Check one with ModelShows / TerminalShows (screen_table.h).
#pragma once

#include <regex>
#include <string>
#include <string_view>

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

}  // namespace testkit
