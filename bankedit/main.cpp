// bankedit: the question editor and list maker for QUESTION.DAT.
#include <cstdio>
#include <exception>

#include "bankedit/editor.h"
#include "bankedit/file_system.h"
#include "terminal/tty_host.h"

int main() {
  std::unique_ptr<terminal::TtyHost> host = terminal::TtyHost::Start();
  if (!host->has_terminal() && !host->stdin_readable()) {
    std::fputs("bankedit: no terminal to read keys from and no redirected standard input\n",
               stderr);
    return 1;
  }
  int status = 0;
  try {
    status = bankedit::RunEditor(*host, bankedit::PosixFileSystem());
  } catch (const std::exception& error) {
    host->Finish();
    std::fprintf(stderr, "bankedit: %s\n", error.what());
    return 1;
  }
  host->Finish();
  return status;
}
