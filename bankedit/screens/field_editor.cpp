// The field editor: one field of the shown question replaced at a time, the whole record written
// back after every pass, until the operator wants no more.
#include "bankedit/console/text_helpers.h"
#include "bankedit/errors/errors.h"
#include "bankedit/screens/editor.h"
#include "bankedit/screens/field_prompts.h"

namespace bankedit {
namespace {

constexpr std::string_view WhichFieldPrompt = "         EDIT WHICH FIELD (1 - 6) => ";
constexpr std::string_view MorePrompt = "DO YOU WISH TO EDIT MORE ON THIS QUESTION? (Y/N) => ";

}  // namespace

void Editor::FieldEditor(std::int32_t record) {
  for (;;) {
    console_.PrintLine("");
    const std::string answer = console_.InputText(WhichFieldPrompt, false);
    for (std::size_t i = 0; i < RecordFields.size(); ++i) {
      if (answer != std::to_string(i + 1)) continue;
      current_question_.StoreField(RecordFields[i].field,
                                   console_.InputText(FieldPrompts[i], false));
      break;
    }
    // Written back whether or not a field was chosen; never over what another program wrote
    // there meanwhile, which stays as it is.
    if (!WriteQuestion(record)) FatalError(ErrorCode::PermissionDenied);
    console_.PrintLine("");
    if (UpperCase(console_.InputText(MorePrompt, true)) != "Y") {
      CloseQuestionFile();
      return;
    }
    console_.ClearScreen();
    ShowQuestion();  // as it stands in memory: the record is not read again
  }
}

}  // namespace bankedit
