// The editor program: its screens, the one record buffer and the question file they share.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

#include "bankedit/console/editor_console.h"
#include "bankedit/questions/question_file.h"
#include "bankedit/questions/question_record.h"

namespace bankedit {

// The editor menu's answer that leads to the viewer: show questions one after another, or show
// one and hand it to the field editor.
enum class ViewerMode { View, Edit };

// The screens return to the menu that called them; the run ends when the start menu returns.
class Editor {
 public:
  Editor(EditorConsole& console, QuestionFile& file) : console_(console), file_(file) {}

  // Loops until its answer leads somewhere: the editor, the list maker or the end.
  void StartMenu();
  void ListMaker();
  // The editor's greeting, once, then its menu until the menu's answer ends the run.
  void EditorIntro();
  void EditorMenu();
  // Asks for question numbers and shows them (view mode), or shows one and hands it to the field
  // editor (edit mode); returns with the question file closed.
  void QuestionViewer(ViewerMode mode);
  // Prints the current question: its number and its six fields, all their characters.
  void ShowQuestion();
  // Replaces fields of the shown question, writing it back to record `record` after every pass.
  void FieldEditor(std::int32_t record);
  // Fills the first empty slots of records 1 to 500 with new questions.
  void QuestionAdder();
  // The first record of `first` to 500 whose question text is all blanks (read into `record`);
  // none when all are taken.
  std::optional<std::int32_t> FindEmptySlot(std::int32_t first, QuestionRecord& record);
  // Closes the question file if it is open; the status of a normal end.
  int EndProgram();

  void OpenQuestionFile(std::source_location where = std::source_location::current());
  void ReadQuestion(std::int32_t n, std::source_location where = std::source_location::current());
  // Writes the current question as record n unless another program has changed that record
  // since it was read here (QuestionFile::WriteUnchanged): false then, nothing written.
  [[nodiscard]] bool WriteQuestion(std::int32_t n,
                                   std::source_location where = std::source_location::current());
  // Records `first` onward, read in one read into `records` and written from them together, as
  // QuestionFile::ReadRecords and WriteRecords do.
  void ReadQuestions(std::int32_t first, std::span<QuestionRecord> records,
                     std::source_location where = std::source_location::current());
  void WriteQuestions(std::int32_t first, std::span<const QuestionRecord> records,
                      std::source_location where = std::source_location::current());
  void CloseQuestionFile(std::source_location where = std::source_location::current());

 private:
  EditorConsole& console_;
  QuestionFile& file_;
  // CurrentQuestion, the one record buffer, for the whole run: every record is read, shown,
  // changed and written through it.
  QuestionRecord current_question_;
};

// The record number of a number typed at the viewer: the nearest whole number, halfway values
// going to the even one (0.5 gives 0, 2.5 gives 2). For numbers from 0 to 500.
std::int32_t ToRecordNumber(float number);

// Where the fatal report goes when standard output cannot take it.
using StderrSink = std::function<void(std::string_view)>;
void WriteToStderr(std::string_view text);

// Runs the editor from its start menu to its end; returns the exit status. The fatal report
// and the break ending are printed here, with the key wait when both standard streams are the
// console. `bank` is the question file (--bank).
int RunEditor(terminal::ConsoleHost& host, common::FileSystem& files,
              const StderrSink& to_stderr = WriteToStderr,
              const std::string& bank = QuestionFileName);

}  // namespace bankedit
