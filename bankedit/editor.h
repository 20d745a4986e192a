// The editor program: its screens, the one record buffer and the question file they share.
#pragma once

#include <source_location>

#include "bankedit/editor_console.h"
#include "bankedit/question_file.h"
#include "bankedit/question_record.h"

namespace bankedit {

// Thrown to end the program with `status` once the screens are done.
struct ProgramEnd {
  int status;
};

class Editor {
 public:
  Editor(EditorConsole& console, QuestionFile& file) : console_(console), file_(file) {}

  [[noreturn]] void StartMenu();
  [[noreturn]] void ListMaker();
  [[noreturn]] void EditorIntro();
  [[noreturn]] void EndProgram();

  void OpenQuestionFile(std::source_location where = std::source_location::current());
  void ReadQuestion(std::int32_t n, std::source_location where = std::source_location::current());
  void WriteQuestion(std::int32_t n, std::source_location where = std::source_location::current());
  void CloseQuestionFile(std::source_location where = std::source_location::current());

  QuestionRecord CurrentQuestion{};

 private:
  EditorConsole& console_;
  QuestionFile& file_;
};

// Runs the editor from its start menu to its end; returns the exit status. The fatal report
// and the break ending are printed here, with the key wait when both standard streams are the
// console.
int RunEditor(terminal::ConsoleHost& host, FileSystem& files);

}  // namespace bankedit
