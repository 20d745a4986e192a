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

std::optional<std::int32_t> Editor::FindEmptySlot(std::int32_t first, QuestionRecord& record) {
  // Records first, first + 1, ... read until one is empty, 64 per read.
  return file_.Find(first, MaxQuestions, record,
                    [](const QuestionRecord& read) { return read.IsEmptySlot(); });
}

void Editor::QuestionAdder() {
  OpenQuestionFile();
  for (;;) {
    std::optional<std::int32_t> slot = FindEmptySlot(1, current_question_);
    if (slot) {
      // The prompts take the colour the menu left; QuestionNo stays as the search read it.
      console_.ClearScreen();
      console_.PrintLine("");
      console_.PrintLine("");
      for (const RecordField& asked : RecordFields) {
        current_question_.StoreField(
            asked.field, console_.InputText(FieldPrompts[FieldIndex(asked.field)], false));
      }
      // A slot another program has filled meanwhile is passed over for the next empty one.
      QuestionRecord found;
      while (slot && !WriteQuestion(*slot)) {
        slot = *slot < MaxQuestions ? FindEmptySlot(*slot + 1, found) : std::nullopt;
        if (slot) current_question_.SetQuestionNo(found.QuestionNo());
      }
    }
    if (!slot) {
      console_.ClearScreen();
      PrintRows(console_, ListFullRows);
      console_.InputText(ListFullPrompt, true);
      CloseQuestionFile();
      return;
    }
    console_.PrintLine("");
    if (UpperCase(console_.InputText(AnotherPrompt, true)) != "Y") {
      CloseQuestionFile();
      return;
    }
  }
}

}  // namespace bankedit
