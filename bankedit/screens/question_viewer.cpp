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

// The lines of a shown question after its number: a label, then all the characters of a field.
struct ShownField {
  std::string_view label;
  std::optional<Field> field;  // none: the label alone
};
constexpr ShownField ShownFields[] = {
    {"   1. QUESTION: ", Field::QuestionText},
    {"", std::nullopt},
    {"      ANSWERS", std::nullopt},
    {"   2. A: ", Field::ChoiceA},
    {"   3. B: ", Field::ChoiceB},
    {"   4. C: ", Field::ChoiceC},
    {"   5. D: ", Field::ChoiceD},
    {"", std::nullopt},
    {"   6. CORRECT ANSWER: ", Field::CorrectAnswer},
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
  for (const ShownField& line : ShownFields) {
    std::string text(line.label);
    if (line.field) text += current_question_.FieldText(*line.field);
    console_.PrintLine(text);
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
