// The editor program: its screens, the one record buffer and the question file they share.
#pragma once

#include <functional>
#include <source_location>
#include <string_view>

#include "bankedit/editor_console.h"
#include "bankedit/question_file.h"
#include "bankedit/question_record.h"

namespace bankedit {

// The screens return to the menu that called them; the run ends when the start menu returns.
class Editor {
 public:
  Editor(EditorConsole& console, QuestionFile& file) : console_(console), file_(file) {}

  // Loops until its answer leads somewhere: the editor, the list maker or the end.
  void StartMenu();
  void ListMaker();
  void EditorIntro();
  // Closes the question file if it is open; the status of a normal end.
  int EndProgram();

  void OpenQuestionFile(std::source_location where = std::source_location::current());
  void ReadQuestion(std::int32_t n, std::source_location where = std::source_location::current());
  void WriteQuestion(std::int32_t n, std::source_location where = std::source_location::current());
  void CloseQuestionFile(std::source_location where = std::source_location::current());

  QuestionRecord CurrentQuestion{};

 private:
  EditorConsole& console_;
  QuestionFile& file_;
};

// Where the fatal report goes when standard output cannot take it.
using StderrSink = std::function<void(std::string_view)>;
void WriteToStderr(std::string_view text);

// Runs the editor from its start menu to its end; returns the exit status. The fatal report
// and the break ending are printed here, with the key wait when both standard streams are the
// console.
int RunEditor(terminal::ConsoleHost& host, FileSystem& files,
              const StderrSink& to_stderr = WriteToStderr);

}  // namespace bankedit
