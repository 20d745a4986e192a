// bankedit: the question editor and list maker for QUESTION.DAT, and the whole-bank commands.
#include <cstdio>
#include <exception>
#include <string>

#include "bankedit/commands/command_line.h"
#include "bankedit/screens/editor.h"
#include "common/file_system.h"
#include "terminal/signals.h"
#include "terminal/tty_host.h"

int main(int argc, char** argv) {
  const bankedit::Command command = bankedit::ParseCommandLine(argc, argv);
  if (command.kind != bankedit::CommandKind::Interactive) {
    // No terminal is touched; a closed pipe or a file-size limit is a failed write, reported.
    terminal::IgnoreWriteStoppingSignals();
    return bankedit::RunCommand(command, common::PosixFileSystem(),
                                {.in = 0, .out = 1, .err = bankedit::WriteToStderr});
  }
  std::unique_ptr<terminal::TtyHost> host = terminal::TtyHost::Start();
  if (host->cannot_draw()) {
    std::fprintf(stderr, "bankedit: %s", terminal::CannotDrawMessage);
    return 1;
  }
  if (!host->has_terminal() && !host->stdin_readable()) {
    std::fputs("bankedit: no terminal to read keys from and no redirected standard input\n",
               stderr);
    return 1;
  }
  // A report for standard error waits until the terminal is given back, so that it lands below
  // the last screen instead of inside it.
  std::string report;
  int status = 0;
  try {
    status = bankedit::RunEditor(
        *host, common::PosixFileSystem(), [&report](std::string_view text) { report += text; },
        command.bank);
  } catch (const std::exception& error) {
    host->Finish();
    std::fprintf(stderr, "bankedit: %s\n", error.what());
    return 1;
  }
  host->Finish();
  bankedit::WriteToStderr(report);
  return status;
}
