// The ways the editor ends: normally, through the fatal error report, or by the break key.
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "bankedit/errors/errors.h"
#include "bankedit/screens/editor.h"

namespace bankedit {

int Editor::EndProgram() {
  file_.Close();
  return 0;
}

// What was printed before the file changes is written first, so that a transcript that cannot
// be written ends the run with the file as it stood then.
void Editor::OpenQuestionFile(std::source_location where) {
  console_.FlushStdout();
  file_.Open(where);
}
void Editor::ReadQuestion(std::int32_t n, std::source_location where) {
  file_.Read(n, current_question_, where);
}
bool Editor::WriteQuestion(std::int32_t n, std::source_location where) {
  console_.FlushStdout();
  return file_.WriteUnchanged(n, current_question_, where);
}
void Editor::ReadQuestions(std::int32_t first, std::span<QuestionRecord> records,
                           std::source_location where) {
  file_.ReadRecords(first, records, where);
}
void Editor::WriteQuestions(std::int32_t first, std::span<const QuestionRecord> records,
                            std::source_location where) {
  console_.FlushStdout();
  file_.WriteRecords(first, records, where);
}
void Editor::CloseQuestionFile(std::source_location where) {
  file_.Close(where);
}

void WriteToStderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report to
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

namespace {

bool BothStreamsAreConsole(const terminal::ConsoleHost& host) {
  return host.stdin_is_console() && host.stdout_is_console();
}

// Closing after a report must not raise a second one.
void CloseQuietly(QuestionFile& file) {
  try {
    file.Close();
  } catch (const FatalErrorRaised&) {  // NOLINT(bugprone-empty-catch): reported once already
  }
}

// The report's layout on standard error: the line between two line breaks, as on the console.
void ReportToStderr(std::string_view line, const StderrSink& to_stderr) {
  to_stderr("\r\n" + std::string(line) + "\r\n");
}

// The report line is printed as every other line is; when standard output has failed (before
// or during the report), the whole report goes to standard error instead, in the same layout.
void PrintReport(EditorConsole& console, std::string_view line, const StderrSink& to_stderr) {
  if (console.writer().stdout_error() == 0) {
    try {
      console.NewLine();
      console.Write(line);
      console.NewLine();
      console.FlushStdout();
      return;
    } catch (const FatalErrorRaised&) {  // NOLINT(bugprone-empty-catch): to standard error
    }
  }
  ReportToStderr(line, to_stderr);
}

std::string ReportLine(const FatalErrorRaised& error) {
  std::string line(ErrorMessage(error.code));
  line += " in ";
  line += "module ";
  line += "BANKEDIT";
  line += " at address ";
  line += FormatLocation(error.where);
  return line;
}

int ReportFatalError(terminal::ConsoleHost& host, EditorConsole& console, QuestionFile& file,
                     const FatalErrorRaised& raised, const StderrSink& to_stderr) {
  // The transcript still held for standard output was printed before the failure: when it cannot
  // be written, that failure came first, and it is the one reported.
  FatalErrorRaised error = raised;
  try {
    console.FlushStdout();
  } catch (const FatalErrorRaised& earlier) {
    error = earlier;
  }
  PrintReport(console, ReportLine(error), to_stderr);
  CloseQuietly(file);
  if (BothStreamsAreConsole(host)) console.WaitForAnyKey();
  return static_cast<int>(error.code);
}

}  // namespace

int RunEditor(terminal::ConsoleHost& host, common::FileSystem& files, const StderrSink& to_stderr,
              const std::string& bank) {
  // Memory that runs out is the editor's "Out of memory", wherever it runs out: in its work, as
  // it starts, or in the report itself, which then goes to standard error alone.
  const FatalErrorRaised out_of_memory{ErrorCode::OutOfMemory, std::source_location::current()};
  try {
    EditorConsole console(host);
    QuestionFile file(files, bank);
    Editor editor(console, file);
    try {
      editor.StartMenu();
      console.FlushStdout();
      return editor.EndProgram();
    } catch (const FatalErrorRaised& error) {
      return ReportFatalError(host, console, file, error, to_stderr);
    } catch (const std::bad_alloc&) {
      return ReportFatalError(host, console, file, out_of_memory, to_stderr);
    } catch (const BreakRaised&) {
      CloseQuietly(file);
      if (BothStreamsAreConsole(host)) console.WaitForAnyKey();
      return 0;
    }
  } catch (const std::bad_alloc&) {
    ReportToStderr(ReportLine(out_of_memory), to_stderr);
    return static_cast<int>(out_of_memory.code);
  }
}

}  // namespace bankedit
