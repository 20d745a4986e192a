// doorsetup: the setup program that writes board.txt and Trivia.cfg for the game.
#include <cstdio>
#include <exception>
#include <memory>

#include "doorsetup/setup_dialogue.h"
#include "doorsetup/setup_files.h"
#include "terminal/tty_host.h"

int main() {
  std::unique_ptr<terminal::TtyHost> host = terminal::TtyHost::Start();
  if (!host->has_terminal()) {
    host->Finish();
    std::fputs("doorsetup: no terminal to run the setup on\n", stderr);
    return 1;
  }
  int status = 0;
  try {
    status = doorsetup::RunSetup(*host, doorsetup::PosixSetupFileSystem());
  } catch (const std::exception& error) {
    host->Finish();
    std::fprintf(stderr, "doorsetup: %s\n", error.what());
    return 1;
  }
  host->Finish();
  return status;
}
