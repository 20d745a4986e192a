#include "doorsetup/setup_dialogue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "doorsetup/config_questions.h"
#include "doorsetup/io_result.h"
#include "doorsetup/setup_console.h"

namespace doorsetup {
namespace {

// The first screen as it stands after the display mode is set; the typed number follows the
// last row's prompt.
constexpr ScreenRow BbsTypeRows[] = {
    {Yellow, Print::Line, BlankLine},
    {KeepColour, Print::Line, "                      ZANDORO SETUP PROGRAM"},
    {BrightWhite, Print::Line, "                      ----------------------------"},
    {KeepColour, Print::Line, BlankLine},
    {KeepColour, Print::Line, BlankLine},
    {BrightWhite, Print::Line, "              Answer all Questions to setup Zandoro"},
    {Yellow, Print::Line, BlankLine},
    {KeepColour, Print::Line, BlankLine},
    {KeepColour, Print::Line, "                Choose BBS software type your running."},
    {KeepColour, Print::Line, BlankLine},
    {KeepColour, Print::Line,
     "               1. Wildcat prior to V3.0 (or callinfo.bbs compatible)"},
    {KeepColour, Print::Line, "               2. Spitfire (or SFDoors.dat compatible)"},
    {KeepColour, Print::Line, "               3. GAP or WILDCAT 3.0+ (or Door.sys compatible)"},
    {KeepColour, Print::Line, "               4. PCBoard (or PCBoard.sys compatible)"},
    {KeepColour, Print::Line, "               5. QuickBBS (or Dorinfox.def compatible)"},
    {BrightWhite, Print::Text, "                 ==>"},
};

// The second screen's title; the questions follow it.
constexpr ScreenRow ConfigTitleRows[] = {
    {KeepColour, Print::Line, BlankLine},
    {Yellow, Print::Line, "                   Configuration File Setup"},
    {BrightWhite, Print::Line, "                   ------------------------"},
    {KeepColour, Print::Line, BlankLine},
};

// The lines below the last answer once Trivia.cfg is written, the first in the answers' cyan.
constexpr ScreenRow ClosingRows[] = {
    {KeepColour, Print::Line, BlankLine},
    {Magenta, Print::Line, "Your Trivia.Cfg File Was Created!"},
};

// The keyword of each BBS type, by menu number; type 1 writes no board.txt.
constexpr std::array<std::string_view, 6> BbsKeywords = {"", "", "SPITFIRE", "GAP", "PCB", "QBBS"};

// Prints the rows in order, each in its colour.
void PrintRows(SetupConsole& console, std::span<const ScreenRow> rows) {
  for (const ScreenRow& row : rows) {
    if (row.colour != KeepColour) console.SetTextColor(row.colour);
    if (row.print == Print::Line) {
      console.PrintLine(row.text);
    } else {
      console.PrintText(row.text);
    }
  }
}

// Each question's rows and prompt, its answer read where the prompt ends.
void AskConfigQuestions(SetupConsole& console, SetupAnswers& answers) {
  for (std::size_t row = 0; row < ConfigQuestionCount; ++row) {
    const ConfigQuestion& question = ConfigQuestions[row];
    PrintRows(console, question.lead);
    if (question.colour != KeepColour) console.SetTextColor(question.colour);
    console.PrintText(question.prompt);
    if (question.answer_colour != KeepColour) console.SetTextColor(question.answer_colour);
    console.ReadLine(answers.config[row]);
  }
}

// The first screen, drawn from scratch until a number from 1 to 5 is typed. An answer that is
// not a number is taken as one outside the menu.
std::int16_t BbsTypeScreen(SetupConsole& console) {
  for (;;) {
    console.ClearScreen();
    console.SetTextMode();
    PrintRows(console, BbsTypeRows);
    std::int16_t type = 0;
    const IoResult read = console.ReadInteger(type);
    if (read == NotANumber) continue;
    CheckIoResult(read);
    if (type >= 1 && type <= 5) return type;
  }
}

void RunDialogue(SetupConsole& console, SetupTextFile& file) {
  SetupAnswers answers;
  answers.bbs_type = BbsTypeScreen(console);
  answers.bbs_type_keyword = BbsKeywords[static_cast<std::size_t>(answers.bbs_type)];
  if (!answers.bbs_type_keyword.empty()) WriteBoardFile(file, answers.bbs_type_keyword);

  console.ClearScreen();
  PrintRows(console, ConfigTitleRows);
  AskConfigQuestions(console, answers);
  WriteConfigFile(file, answers);
  PrintRows(console, ClosingRows);
}

}  // namespace

int RunSetup(terminal::ConsoleHost& host, common::FileSystem& files) {
  SetupConsole console(host);
  SetupTextFile file(files);
  try {
    RunDialogue(console, file);
    return 0;
  } catch (const RunErrorRaised& error) {
    console.PrintRunError(error);
    return error.code;
  } catch (const BreakRaised&) {
    return 255;
  }
}

}  // namespace doorsetup
