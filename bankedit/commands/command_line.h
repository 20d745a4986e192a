// bankedit's command line: with no argument the interactive editor starts; the options work on a
// whole bank at once without any terminal (--export, --import, --check), or tell about the
// program (--help, --version). Anything else is a usage error.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "bankedit/questions/question_file.h"
#include "common/file_system.h"

namespace bankedit {

enum class CommandKind { Interactive, Export, Import, Check, Help, Version, BadUsage };

struct Command {
  CommandKind kind = CommandKind::Interactive;
  std::string file;  // of --export and --import; "-" is a standard stream
};

// One option at most: --export FILE (or --export=FILE), --import FILE, --check, --help,
// --version.
Command ParseCommandLine(int argc, const char* const* argv);

inline constexpr int StatusProblem = 1;  // a file failure or a bad CSV: nothing was written
inline constexpr int StatusUsage = 2;

struct CommandStreams {
  int in = 0;                                 // what --import - reads
  int out = 1;                                // --export -, --check's findings, --help, --version
  std::function<void(std::string_view)> err;  // every failure and problem, one line each
};

// Runs any command but Interactive; returns the exit status. `bank` is the question file.
// Failures name the file as given ("-" as "<stdin>" or "<stdout>").
int RunCommand(const Command& command, common::FileSystem& fs, const CommandStreams& streams,
               const std::string& bank = QuestionFileName);

}  // namespace bankedit
