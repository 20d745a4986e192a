// The question viewer: a question number asked for, its record read and shown; in view mode the
// next number is asked for, in edit mode the field editor takes the question over.
#include <cmath>
#include <string>

#include "bankedit/console/text_helpers.h"
#include "bankedit/screens/editor.h"

namespace bankedit {
namespace {

constexpr std::string_view NumberPrompt = "ENTER THE QUESTION TO VIEW (1 TO 500) => ";
constexpr std::string_view ContinuePrompt = "                <PRESS ENTER TO CONTINUE>";

// The label before each field's characters, in the order of RecordFields.
constexpr std::array<std::string_view, RecordFields.size()> Labels = {
    "   1. QUESTION: ", "   2. A: ", "   3. B: ",
    "   4. C: ",        "   5. D: ", "   6. CORRECT ANSWER: ",
};

}  // namespace

std::int32_t ToRecordNumber(float number) {
  // The default rounding mode rounds to the nearest, ties to even.
  return static_cast<std::int32_t>(std::lrint(number));
}

void Editor::ShowQuestion() {
  console_.PrintLine("");
  console_.PrintLine("");
  console_.SetColor(12, 0);
  console_.PrintLine("   QUESTION #" + NumberToText(current_question_.QuestionNo()));
  console_.PrintLine("");
  console_.SetColor(15, 0);
  for (const RecordField& shown : RecordFields) {
    console_.PrintLine(std::string(Labels[FieldIndex(shown.field)]) +
                       current_question_.FieldText(shown.field));
    // The choices under a heading of their own, the answer apart from them.
    if (shown.field == Field::QuestionText) {
      console_.PrintLine("");
      console_.PrintLine("      ANSWERS");
    }
    if (shown.field == Field::ChoiceD) console_.PrintLine("");
  }
}

void Editor::QuestionViewer(ViewerMode mode) {
  console_.ClearScreen();
  OpenQuestionFile();
  for (;;) {
    console_.PrintLine("");
    console_.SetColor(11, 0);
    // The range is judged on the number as typed, before it is rounded; a number above 0 that
    // rounds to record 0 goes back to the menu as 0 does.
    const float number = console_.InputNumber(NumberPrompt, false);
    if (number <= 0 || number > MaxQuestions || ToRecordNumber(number) == 0) {
      CloseQuestionFile();
      return;
    }
    const std::int32_t record = ToRecordNumber(number);
    ReadQuestion(record);
    ShowQuestion();
    if (mode == ViewerMode::Edit) {
      FieldEditor(record);  // the record read and shown is the one written back
      return;
    }
    console_.PrintLine("");
    console_.PrintLine("");
    console_.InputText(ContinuePrompt, false);
    console_.ClearScreen();
  }
}

}  // namespace bankedit
