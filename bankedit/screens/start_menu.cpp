// The start menu: the editor, the list maker, or the end of the program.
#include <array>

#include "bankedit/screens/editor.h"
#include "bankedit/screens/screen_rows.h"

namespace bankedit {
namespace {

constexpr std::array<ScreenRow, 10> StartMenuRows = {{
    {11, 0, ""},
    {11, 0, ""},
    {11, 0, ""},
    {11, 0, "                 TRIVIA QUESTION EDITOR AND LIST MAKER"},
    {11, 0, "                 -------------------------------------"},
    {11, 0, ""},
    {11, 0, ""},
    {15, 0, "                      1. TRIVIA QUESTION EDITOR"},
    {15, 0, "                      2. MAKE A NEW TRIVIA LIST"},
    {15, 0, "                      3. EXIT PROGRAM"},
}};
constexpr std::string_view StartPrompt = "                      ==>";

// The answers that lead somewhere: the screen they run (none: the end of the program).
struct StartChoice {
  std::string_view answer;
  void (Editor::*screen)();
};
constexpr StartChoice StartChoices[] = {
    {"1", &Editor::EditorIntro},
    {"2", &Editor::ListMaker},
    {"3", nullptr},
};

}  // namespace

void Editor::StartMenu() {
  for (;;) {
    console_.ClearScreen();
    PrintRows(console_, StartMenuRows);
    const std::string answer = console_.InputText(StartPrompt, true);
    for (const StartChoice& choice : StartChoices) {
      if (answer != choice.answer) continue;
      if (choice.screen != nullptr) (this->*choice.screen)();
      return;  // nothing comes back to the start menu
    }
  }
}

}  // namespace bankedit
