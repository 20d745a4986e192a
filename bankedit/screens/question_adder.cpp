// The question adder: new questions typed into the first empty slots of records 1 to 500, one
// after another, until the operator stops or the list is full.
#include <array>

#include "bankedit/console/text_helpers.h"
#include "bankedit/screens/editor.h"
#include "bankedit/screens/field_prompts.h"
#include "bankedit/screens/screen_rows.h"

namespace bankedit {
namespace {

constexpr std::string_view AnotherPrompt = " ADD ANOTHER QUESTION (Y/N) ";

constexpr std::array<ScreenRow, 6> ListFullRows = {{
    {15, 0, ""},
    {15, 0, ""},
    {14, 0, "                    SORRY BUT ALL 500 QUESTIONS ARE COMPLETED!"},
    {14, 0, "                  FOLLOW THE DIRECTIONS FOR STARTING A NEW LIST!"},
    {15, 0, ""},
    {15, 0, ""},
}};
constexpr std::string_view ListFullPrompt = "                           < PRESS ENTER TO CONTINE >";

}  // namespace

std::optional<std::int32_t> Editor::FindEmptySlot() {
  // Records 1, 2, ... read into the current question until one is empty, 64 per read.
  return file_.Find(1, MaxQuestions, current_question_,
                    [](const QuestionRecord& record) { return record.IsEmptySlot(); });
}

void Editor::QuestionAdder() {
  OpenQuestionFile();
  for (;;) {
    const std::optional<std::int32_t> slot = FindEmptySlot();
    if (!slot) {
      console_.ClearScreen();
      PrintRows(console_, ListFullRows);
      console_.InputText(ListFullPrompt, true);
      CloseQuestionFile();
      return;
    }
    // The prompts take the colour the menu left; QuestionNo stays as the search read it.
    console_.ClearScreen();
    console_.PrintLine("");
    console_.PrintLine("");
    for (const RecordField& asked : RecordFields) {
      current_question_.StoreField(
          asked.field, console_.InputText(FieldPrompts[FieldIndex(asked.field)], false));
    }
    WriteQuestion(*slot);
    console_.PrintLine("");
    if (UpperCase(console_.InputText(AnotherPrompt, true)) != "Y") {
      CloseQuestionFile();
      return;
    }
  }
}

}  // namespace bankedit
