#include "doorsetup/setup_dialogue.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "doorsetup/io_result.h"
#include "doorsetup/setup_console.h"

namespace doorsetup {
namespace {

// Colour numbers of the dialogue.
constexpr int Cyan = 3;
constexpr int Magenta = 5;
constexpr int Yellow = 14;
constexpr int BrightWhite = 15;
constexpr int KeepColour = -1;

enum class Print { Line, Text };

// One printed row of a screen: the colour set before it (or none), the text, and for a question
// the answer read after it, in `answer_colour` when that is set just before the reading.
struct ScreenRow {
  int colour;
  Print print;
  std::string_view text;
  std::string SetupAnswers::*answer = nullptr;
  int answer_colour = KeepColour;
};

constexpr std::string_view Blank = " ";

// The first screen as it stands after the display mode is set; the typed number follows the
// last row's prompt.
constexpr ScreenRow BbsTypeRows[] = {
    {Yellow, Print::Line, Blank},
    {KeepColour, Print::Line, "                      ZANDORO SETUP PROGRAM"},
    {BrightWhite, Print::Line, "                      ----------------------------"},
    {KeepColour, Print::Line, Blank},
    {KeepColour, Print::Line, Blank},
    {BrightWhite, Print::Line, "              Answer all Questions to setup Zandoro"},
    {Yellow, Print::Line, Blank},
    {KeepColour, Print::Line, Blank},
    {KeepColour, Print::Line, "                Choose BBS software type your running."},
    {KeepColour, Print::Line, Blank},
    {KeepColour, Print::Line,
     "               1. Wildcat prior to V3.0 (or callinfo.bbs compatible)"},
    {KeepColour, Print::Line, "               2. Spitfire (or SFDoors.dat compatible)"},
    {KeepColour, Print::Line, "               3. GAP or WILDCAT 3.0+ (or Door.sys compatible)"},
    {KeepColour, Print::Line, "               4. PCBoard (or PCBoard.sys compatible)"},
    {KeepColour, Print::Line, "               5. QuickBBS (or Dorinfox.def compatible)"},
    {BrightWhite, Print::Text, "                 ==>"},
};

// The second screen with its nine questions, each answer read where its row stands.
constexpr ScreenRow ConfigRows[] = {
    {KeepColour, Print::Line, Blank},
    {Yellow, Print::Line, "                   Configuration File Setup"},
    {BrightWhite, Print::Line, "                   ------------------------"},
    {KeepColour, Print::Line, Blank},
    {Cyan, Print::Text, "Enter name of BBS : ", &SetupAnswers::BbsName},
    {KeepColour, Print::Text, "Your first name : ", &SetupAnswers::SysopFirstName},
    {KeepColour, Print::Text, "Your Last name : ", &SetupAnswers::SysopLastName},
    {BrightWhite, Print::Line, "Board Information File Path and Name "},
    {KeepColour, Print::Line, "This is the path to the following depending on BBS Software"},
    {KeepColour, Print::Line, "Wildcat prior to V3.0 --> Callinfo.bbs   Spitfire --> SFDoors.dat"},
    {KeepColour, Print::Line, "GAP or WILDCAT 3.0+ ----> Door.sys       PCBoard ---> PCBoard.sys"},
    {KeepColour, Print::Line, "QuickBBS -> DorinfoX.def (the X is 1 or 2 for whichever node)"},
    {KeepColour, Print::Line, Blank},
    {Cyan, Print::Line, "A proper example would be: C:\\Wildcat\\Callinfo.bbs"},
    {BrightWhite, Print::Text, " File Path and Name =>", &SetupAnswers::DropFilePath, Cyan},
    {KeepColour, Print::Line, "Path to color bulletin (Ex: C:\\bulletin\\Color.SCR) : "},
    {KeepColour, Print::Text, "=>", &SetupAnswers::ColorBulletinPath},
    {KeepColour, Print::Line, "Path to mono Bulletin (Ex: C:\\Bulletin\\Mono.BBS) : "},
    {KeepColour, Print::Text, "=>", &SetupAnswers::MonoBulletinPath},
    {KeepColour, Print::Text,
     "Baud Rate to Lock DTE or NO for no lock : ", &SetupAnswers::BaudLock},
    {KeepColour, Print::Text,
     "O for One Play per day or U for Unlimited (I recommend O) : ", &SetupAnswers::PlayLimit},
    {KeepColour, Print::Text, "Turns per play (I recommend 10) : ", &SetupAnswers::TurnsPerPlay},
};

// The lines below the last answer once Trivia.cfg is written, the first in the answers' cyan.
constexpr ScreenRow ClosingRows[] = {
    {KeepColour, Print::Line, Blank},
    {Magenta, Print::Line, "Your Trivia.Cfg File Was Created!"},
};

// The keyword of each BBS type, by menu number; type 1 writes no board.txt.
constexpr std::array<std::string_view, 6> BbsKeywords = {"", "", "SPITFIRE", "GAP", "PCB", "QBBS"};

// Prints the rows in order; a question's answer goes into `answers`.
void PrintRows(SetupConsole& console, std::span<const ScreenRow> rows,
               SetupAnswers* answers = nullptr) {
  for (const ScreenRow& row : rows) {
    if (row.colour != KeepColour) console.SetTextColor(row.colour);
    if (row.print == Print::Line) {
      console.PrintLine(row.text);
    } else {
      console.PrintText(row.text);
    }
    if (row.answer == nullptr) continue;
    if (row.answer_colour != KeepColour) console.SetTextColor(row.answer_colour);
    console.ReadLine(answers->*row.answer);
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
  answers.BbsType = BbsTypeScreen(console);
  answers.BbsTypeKeyword = BbsKeywords[static_cast<std::size_t>(answers.BbsType)];
  if (!answers.BbsTypeKeyword.empty()) WriteBoardFile(file, answers.BbsTypeKeyword);

  console.ClearScreen();
  PrintRows(console, ConfigRows, &answers);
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
