// doorsetup: the setup program that writes board.txt and Trivia.cfg for the game.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/options.h"
#include "doorsetup/setup_dialogue.h"
#include "doorsetup/setup_files.h"
#include "terminal/signals.h"
#include "terminal/tty_host.h"

#ifndef ZANDORO_VERSION
#error "ZANDORO_VERSION names the release (the project's version in CMake)"
#endif

namespace {

// The runtime error numbers listed under the exit status are the ones the table in
// setup_errors.cpp can give, so a number added there belongs here too.
constexpr std::string_view HelpText =
    "Usage: doorsetup [OPTION]\n"
    "Ask for the board's settings on the terminal and write board.txt and\n"
    "Trivia.cfg for the Zandoro door game in the current directory.\n"
    "\n"
    "  -h, --help            display this help and exit\n"
    "  -V, --version         output version information and exit\n"
    "\n"
    "Exit status:\n"
    "  0                     the setup is written\n"
    "  1                     no terminal to run the setup on, or one that cannot\n"
    "                        move the cursor (TERM=dumb)\n"
    "  2                     a wrong argument\n"
    "  3, 4, 5, 6, 8, 17, 101, 150, 151, 152, 157, 160, 161, 162\n"
    "                        the runtime error of that number stopped a file step\n"
    "  255                   the break key (Ctrl-\\) ended the setup\n"
    "  128 + N               signal N (SIGTERM, SIGHUP) ended the program\n";

// ZANDORO_VERSION has to be a quoted string literal, since it is joined to its neighbours at
// compile time.
constexpr std::string_view VersionText = "doorsetup (Zandoro sysop tools) " ZANDORO_VERSION
                                         "\n"
                                         "The setup program of the Zandoro door game.\n";

// Each option's id is the text it prints.
constexpr std::string_view Texts[] = {HelpText, VersionText};
constexpr common::KnownOption Options[] = {{0, "help", 'h'}, {1, "version", 'V'}};

// --help and --version print to standard output; anything else, or both, is a usage error (2).
// Nothing to answer (no option, or only "--"): the setup runs.
std::optional<int> AnswerArguments(int argc, char** argv) {
  terminal::IgnoreWriteStoppingSignals();  // a failed write is reported, never a signal
  common::ParsedOptions parsed = common::ParseOptions(argc, argv, Options);
  // An error already found by the parser is kept; otherwise the message names the first two
  // options, however many were given.
  if (!parsed.error && parsed.options.size() > 1) {
    parsed.error = "options '" + parsed.options[0].spelled + "' and '" + parsed.options[1].spelled +
                   "' cannot be given together";
  }
  // Past this test there is either an error or exactly one option, so options[0] exists below.
  if (!parsed.error && parsed.options.empty()) return std::nullopt;
  if (parsed.error) {
    const std::string usage = common::UsageError("doorsetup", *parsed.error);
    std::fwrite(usage.data(), 1, usage.size(), stderr);
    return 2;
  }
  const std::string_view text = Texts[parsed.options[0].id];
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // The flush stands first so that it runs even after a short write; buffered output may fail only
  // here, and --help to a full disk must end with 1, not 0.
  if (std::fflush(stdout) == 0 && written) return 0;
  std::fprintf(stderr, "doorsetup: <stdout>: %s\n", std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The test is whether there is an answer, not its value: --help gives 0 and still ends the run
  // here, before the terminal is touched.
  if (const std::optional<int> answered = AnswerArguments(argc, argv)) return *answered;
  std::unique_ptr<terminal::TtyHost> host = terminal::TtyHost::Start();
  if (host->cannot_draw()) {
    std::fprintf(stderr, "doorsetup: %s", terminal::CannotDrawMessage);
    return 1;
  }
  if (!host->has_terminal()) {
    host->Finish();
    std::fputs("doorsetup: no terminal to run the setup on\n", stderr);
    return 1;
  }
  int status = 0;
  try {
    // RunSetup turns its own two exceptions into statuses, for example 5 for access denied and 255
    // for the break key. Neither derives from std::exception, so the handler below would not catch
    // them.
    status = doorsetup::RunSetup(*host, common::PosixFileSystem());
  } catch (const std::exception& error) {
    host->Finish();
    std::fprintf(stderr, "doorsetup: %s\n", error.what());
    return 1;
  }
  // Fatal error reports and the break key also come through here, with their status kept until the
  // host has finished.
  host->Finish();
  return status;
}
