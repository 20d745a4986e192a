// The ways the editor ends: normally, through the fatal error report, or by the break key.
#include "bankedit/editor.h"
#include "bankedit/errors.h"

namespace bankedit {

void Editor::EndProgram() {
  file_.Close();
  throw ProgramEnd{0};
}

void Editor::OpenQuestionFile(std::source_location where) {
  file_.Open(where);
}
void Editor::ReadQuestion(std::int32_t n, std::source_location where) {
  file_.Read(n, CurrentQuestion, where);
}
void Editor::WriteQuestion(std::int32_t n, std::source_location where) {
  file_.Write(n, CurrentQuestion, where);
}
void Editor::CloseQuestionFile(std::source_location where) {
  file_.Close(where);
}

namespace {

bool BothStreamsAreConsole(const terminal::ConsoleHost& host) {
  return host.stdin_is_console() && host.stdout_is_console();
}

// Closing after a report must not raise a second one.
void CloseQuietly(QuestionFile& file) {
  try {
    file.Close();
  } catch (const FatalErrorRaised&) {
  }
}

int ReportFatalError(EditorConsole& console, QuestionFile& file, const FatalErrorRaised& error) {
  console.NewLine();
  console.Write(ErrorMessage(error.code));
  console.Write(" in ");
  console.Write("module ");
  console.Write("BANKEDIT");
  console.Write(" at address ");
  console.Write(FormatLocation(error.where));
  console.NewLine();
  CloseQuietly(file);
  if (BothStreamsAreConsole(console.host())) console.WaitForAnyKey();
  return static_cast<int>(error.code);
}

}  // namespace

int RunEditor(terminal::ConsoleHost& host, FileSystem& files) {
  EditorConsole console(host);
  QuestionFile file(files);
  Editor editor(console, file);
  try {
    editor.StartMenu();
  } catch (const ProgramEnd& end) {
    return end.status;
  } catch (const FatalErrorRaised& error) {
    return ReportFatalError(console, file, error);
  } catch (const BreakRaised&) {
    CloseQuietly(file);
    if (BothStreamsAreConsole(host)) console.WaitForAnyKey();
    return 0;
  }
}

}  // namespace bankedit
