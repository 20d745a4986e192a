// The editor's greeting and its menu, the hub that the viewer and the adder return to.
#include <array>

#include "bankedit/screens/editor.h"
#include "bankedit/screens/screen_rows.h"

namespace bankedit {
namespace {

constexpr std::array<ScreenRow, 12> IntroRows = {{
    {12, 0, ""},
    {12, 0, "                       TRIVIA QUESTION EDITOR"},
    {12, 0, "                       ----------------------"},
    {12, 0, ""},
    {12, 0, ""},
    {11, 0, ""},
    {11, 0, "  THIS PROGRAM WILL ALLOW YOU TO VIEW OR ADD QUESTIONS TO THE GAME OF "},
    {11, 0, "  ZANDORO.  PLEASE FOLLOW THE INSTRUCTIONS THAT CAME WITH THE"},
    {11, 0, "  PROGRAM AND ADHERE TO THE GUIDELINES FOR QUESTION CONSTRUCTION."},
    {11, 0, ""},
    {11, 0, ""},
    {9, 0, ""},
}};
constexpr std::string_view IntroPrompt = "                      <PRESS ENTER TO CONTINUE>";

// Only the title has the blue background; the menu leaves 15 on 0, the adder's colour.
constexpr std::array<ScreenRow, 10> MenuRows = {{
    {14, 0, ""},
    {14, 0, ""},
    {14, 1, "TRIVIA EDITOR MENU", 3, 26},
    {12, 0, "                        --------------------"},
    {15, 0, ""},
    {15, 0, "                         1.  VIEW QUESTION                     "},
    {15, 0, "                         2.  EDIT QUESTION"},
    {15, 0, "                         3.  ADD NEW QUESTION"},
    {15, 0, "                         4.  QUIT"},
    {15, 0, ""},
}};
constexpr std::string_view MenuPrompt = "                                => ";

// The answers that lead somewhere, and the screen each runs; every other answer, "4" among them,
// ends the run.
struct MenuChoice {
  std::string_view answer;
  void (*run)(Editor& editor);
};
constexpr MenuChoice MenuChoices[] = {
    {"1", [](Editor& editor) { editor.QuestionViewer(ViewerMode::View); }},
    {"2", [](Editor& editor) { editor.QuestionViewer(ViewerMode::Edit); }},
    {"3", [](Editor& editor) { editor.QuestionAdder(); }},
};

}  // namespace

void Editor::EditorIntro() {
  console_.ClearScreen();
  PrintRows(console_, IntroRows);
  console_.InputText(IntroPrompt, false);
  EditorMenu();
}

void Editor::EditorMenu() {
  for (;;) {
    console_.ClearScreen();
    PrintRows(console_, MenuRows);
    const std::string answer = console_.InputText(MenuPrompt, false);
    const MenuChoice* chosen = nullptr;
    for (const MenuChoice& choice : MenuChoices) {
      if (answer == choice.answer) chosen = &choice;
    }
    if (chosen == nullptr) return;
    chosen->run(*this);
  }
}

}  // namespace bankedit
