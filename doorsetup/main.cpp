// doorsetup: the setup program that writes board.txt and Trivia.cfg for the game.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>

#include "doorsetup/setup_dialogue.h"
#include "doorsetup/setup_files.h"
#include "terminal/tty_host.h"

#ifndef ZANDORO_VERSION
#error "ZANDORO_VERSION names the release (the project's version in CMake)"
#endif

namespace {

constexpr std::string_view UsageLine = "Usage: doorsetup [--help | --version]\n";

constexpr std::string_view HelpText =
    "Usage: doorsetup [OPTION]\n"
    "Ask for the board's settings on the terminal and write board.txt and\n"
    "Trivia.cfg for the Zandoro door game in the current directory.\n"
    "\n"
    "  --help     display this help and exit\n"
    "  --version  output version information and exit\n"
    "\n"
    "Exit status: 0 when the setup is written, the error number after a failed\n"
    "step, 255 after the break key (Ctrl-\\), 2 for a wrong option.\n";

constexpr std::string_view VersionText = "doorsetup (Zandoro sysop tools) " ZANDORO_VERSION
                                         "\n"
                                         "The setup program of the Zandoro door game.\n";

struct Option {
  std::string_view name;
  std::string_view text;
};
constexpr Option Options[] = {{"--help", HelpText}, {"--version", VersionText}};

// --help and --version print to standard output; any other argument is a usage error (2).
int AnswerArguments(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is a failed write, reported
  if (argc == 2) {
    for (const Option& option : Options) {
      if (option.name != argv[1]) continue;
      const bool written =
          std::fwrite(option.text.data(), 1, option.text.size(), stdout) == option.text.size();
      if (std::fflush(stdout) == 0 && written) return 0;
      std::fprintf(stderr, "doorsetup: <stdout>: %s\n", std::strerror(errno));
      return 1;
    }
  }
  std::fwrite(UsageLine.data(), 1, UsageLine.size(), stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return AnswerArguments(argc, argv);
  std::unique_ptr<terminal::TtyHost> host = terminal::TtyHost::Start();
  if (!host->has_terminal()) {
    host->Finish();
    std::fputs("doorsetup: no terminal to run the setup on\n", stderr);
    return 1;
  }
  int status = 0;
  try {
    status = doorsetup::RunSetup(*host, common::PosixFileSystem());
  } catch (const std::exception& error) {
    host->Finish();
    std::fprintf(stderr, "doorsetup: %s\n", error.what());
    return 1;
  }
  host->Finish();
  return status;
}
