// bankedit's command line: with no command the interactive editor starts; the commands work on a
// whole bank at once without any terminal (--export, --import, --replace, --check), or tell about
// the program (--help, --version). --bank names the bank for any of them, the editor included.
// Anything else is a usage error.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "bankedit/questions/question_file.h"
#include "common/file_system.h"

namespace bankedit {

enum class CommandKind { Interactive, Export, Import, Replace, Check, Help, Version, BadUsage };

struct Command {
  CommandKind kind = CommandKind::Interactive;
  std::string file;                     // of --export, --import, --replace; "-" a standard stream
  std::string bank = QuestionFileName;  // --bank FILE (-b FILE)
  bool strict = false;                  // --strict: the check's findings refuse an import
  std::string charset;                  // --charset NAME: the CSV's, when not UTF-8
  std::string error;                    // BadUsage: what is wrong, as usage lines say it
};

// One command at most (--export FILE, --import FILE, --replace FILE, --check, --help or -h,
// --version or -V), with --bank FILE (-b FILE), for --import and --replace --strict, and for
// those and --export --charset NAME (a name iconv knows); a value also as --export=FILE or -bFILE.
Command ParseCommandLine(int argc, const char* const* argv);

// As grep and diff tell "found" from "trouble".
inline constexpr int StatusFound = 1;    // problems found: a refused CSV, --check's findings
inline constexpr int StatusTrouble = 2;  // a file not read or written, a wrong argument

struct CommandStreams {
  int in = 0;                                 // what --import - reads
  int out = 1;                                // --export -, --check's findings, --help, --version
  std::function<void(std::string_view)> err;  // every failure and problem, one line each
};

// Runs any command but Interactive on `command.bank`; returns the exit status. Failures name the
// file as given ("-" as "<stdin>" or "<stdout>").
int RunCommand(const Command& command, common::FileSystem& fs, const CommandStreams& streams);

}  // namespace bankedit
