// The list maker: after a warning and a Y/N confirmation, records 1 to 501 get their own
// number and a blank question text; their choices and answers stay as they were.
#include <array>
#include <vector>

#include "bankedit/console/text_helpers.h"
#include "bankedit/screens/editor.h"
#include "bankedit/screens/screen_rows.h"

namespace bankedit {
namespace {

constexpr std::array<ScreenRow, 15> WarningRows = {{
    {15, 0, "                      TRIVIA LIST MAKER "},
    {9, 0, "                      -----------------"},
    {9, 0, ""},
    {11, 0, "          THIS PROGRAM WILL MAKE A NEW QUESTION.DAT FILE "},
    {11, 0, "          SO THAT YOU MAY ADD NEW ZANDORO QUESTIONS "},
    {11, 0, ""},
    {14, 0, "  IF YOU RUN THIS PROGRAM WITHIN YOUR CURRENT GAME DIRECTORY IT WILL"},
    {14, 0, "           DELETE ALL EXISTING QUESTIONS FOR ZANDORO"},
    {13, 0, ""},
    {14, 0, "       RENAME YOUR QUESTION.DAT FILE QUESTION.OLD THEN RUN THIS!"},
    {14, 0, ""},
    {14, 0, ""},
    {14, 0, "      PLEASE READ THE INSTRUCTION FOR CREATING TRIVIA LISTS!"},
    {14, 0, ""},
    {14, 0, ""},
}};
constexpr std::string_view ConfirmPrompt = "              DO YOU WISH TO CONTINUE (Y/N)";
constexpr int PromptFg = 15;

constexpr std::array<ScreenRow, 1> AbortedRows = {{
    {12, 0, "                         PROGRAM ABORTED!"},
}};

constexpr std::array<ScreenRow, 2> CreatedRows = {{
    {14, 0, "         A NEW BLANK TRIVIA LIST HAS BEEN CREATED!"},
    {14, 0, "  USE QUESTION EDITOR OPTION TO ADD THE NEW QUESTIONS!"},
}};

}  // namespace

void Editor::ListMaker() {
  console_.ClearScreen();
  PrintRows(console_, WarningRows);
  console_.SetColor(PromptFg, 0);
  const std::string answer = console_.InputText(ConfirmPrompt, true);
  if (UpperCase(answer) != "Y") {
    // Two empty lines in the colour already set, then the message in light red.
    console_.PrintLine("");
    console_.PrintLine("");
    PrintRows(console_, AbortedRows);
    return;
  }

  // The 501 records are read in one read and written back together (QuestionFile::WriteRecords),
  // each changed on the way as the current question would be; the current question ends as the
  // last of them. A write that fails keeps the records it wrote whole; the one it stopped in is
  // put back as it was. A new bank is made whole or not at all (QuestionFile::CreateWhole).
  std::vector<QuestionRecord> list(BlankListSize);
  const bool new_bank = !file_.Exists();
  if (!new_bank) {
    OpenQuestionFile();
    ReadQuestions(1, list);
  }
  for (std::int32_t n = 1; n <= BlankListSize; ++n) {
    QuestionRecord& record = list[static_cast<std::size_t>(n - 1)];
    record.SetQuestionNo(static_cast<std::int16_t>(n));
    record.StoreField(Field::QuestionText, "");
  }
  current_question_ = list.back();
  if (new_bank) {
    console_.FlushStdout();
    file_.CreateWhole(list);
  } else {
    WriteQuestions(1, list);
    CloseQuestionFile();
  }

  console_.ClearScreen();
  PrintRows(console_, CreatedRows);
}

}  // namespace bankedit
