// Both programs' command lines as a shell user expects them: long options (`--name`, with a value
// as `--name VALUE` or `--name=VALUE`), short ones (`-x`, several in one word, a value as `-x
// VALUE` or `-xVALUE`), `--` ending the options; a wrong word named in the same words as the GNU
// tools use, followed by a pointer to --help.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

struct KnownOption {
  int id;
  std::string_view long_name;  // without the dashes
  char short_name = 0;         // 0: none
  bool takes_value = false;
};

struct GivenOption {
  int id;
  std::string value;
  std::string spelled;  // as the user wrote it ("--export", "-b"), for messages
};

struct ParsedOptions {
  std::vector<GivenOption> options;  // in the order given
  // The first thing wrong, as the line after "PROGRAM: " ("unrecognized option '--bogus'");
  // nothing else is parsed after it.
  std::optional<std::string> error;
};

// Every argument after argv[0]; any word that is not an option (or a value) is an error.
ParsedOptions ParseOptions(int argc, const char* const* argv, std::span<const KnownOption> known);

// A word from the command line (an argument, a file name) as a message shows it: each control byte
// (0-31, 127) written as \xNN, so that none reaches the terminal.
std::string ShownArgument(std::string_view word);

// The two lines for standard error: "PROGRAM: ERROR" and "Try 'PROGRAM --help' for more
// information."
std::string UsageError(std::string_view program, std::string_view error);

}  // namespace common
