// The nine questions of the setup program's configuration screen, in the order it asks them.
// Trivia.cfg holds their answers one a line in the same order (SetupAnswers keeps them by row),
// so a new question is one more row of ConfigQuestions.
#pragma once

#include <cstddef>
#include <iterator>
#include <span>
#include <string_view>

namespace doorsetup {

// Colour numbers of the dialogue.
inline constexpr int Cyan = 3;
inline constexpr int Magenta = 5;
inline constexpr int Yellow = 14;
inline constexpr int BrightWhite = 15;
inline constexpr int KeepColour = -1;

enum class Print { Line, Text };

// One printed row of a screen: the colour set before it (or none) and the text.
struct ScreenRow {
  int colour;
  Print print;
  std::string_view text;
};

inline constexpr std::string_view BlankLine = " ";

// One question: the rows printed before it (a question without rows leaves `lead` out), its
// prompt in `colour` (when set), and the line typed right after the prompt as its answer, in
// `answer_colour` when that is set just before the reading.
struct ConfigQuestion {
  std::span<const ScreenRow> lead = {};  // NOLINT(readability-redundant-member-init): left out
  int colour = KeepColour;
  std::string_view prompt;
  int answer_colour = KeepColour;
};

inline constexpr ScreenRow DropFileLead[] = {
    {BrightWhite, Print::Line, "Board Information File Path and Name "},
    {KeepColour, Print::Line, "This is the path to the following depending on BBS Software"},
    {KeepColour, Print::Line, "Wildcat prior to V3.0 --> Callinfo.bbs   Spitfire --> SFDoors.dat"},
    {KeepColour, Print::Line, "GAP or WILDCAT 3.0+ ----> Door.sys       PCBoard ---> PCBoard.sys"},
    {KeepColour, Print::Line, "QuickBBS -> DorinfoX.def (the X is 1 or 2 for whichever node)"},
    {KeepColour, Print::Line, BlankLine},
    {Cyan, Print::Line, "A proper example would be: C:\\Wildcat\\Callinfo.bbs"},
};
inline constexpr ScreenRow ColorBulletinLead[] = {
    {KeepColour, Print::Line, "Path to color bulletin (Ex: C:\\bulletin\\Color.SCR) : "},
};
inline constexpr ScreenRow MonoBulletinLead[] = {
    {KeepColour, Print::Line, "Path to mono Bulletin (Ex: C:\\Bulletin\\Mono.BBS) : "},
};

inline constexpr ConfigQuestion ConfigQuestions[] = {
    {.colour = Cyan, .prompt = "Enter name of BBS : "},
    {.prompt = "Your first name : "},
    {.prompt = "Your Last name : "},
    {.lead = DropFileLead,
     .colour = BrightWhite,
     .prompt = " File Path and Name =>",
     .answer_colour = Cyan},
    {.lead = ColorBulletinLead, .prompt = "=>"},
    {.lead = MonoBulletinLead, .prompt = "=>"},
    {.prompt = "Baud Rate to Lock DTE or NO for no lock : "},
    {.prompt = "O for One Play per day or U for Unlimited (I recommend O) : "},
    {.prompt = "Turns per play (I recommend 10) : "},
};

inline constexpr std::size_t ConfigQuestionCount = std::size(ConfigQuestions);

}  // namespace doorsetup
