#include "bankedit/commands/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "bankedit/commands/bank_check.h"
#include "bankedit/commands/bank_csv.h"
#include "bankedit/commands/bank_files.h"

#ifndef ZANDORO_VERSION
#error "ZANDORO_VERSION names the release (the project's version in CMake)"
#endif

namespace bankedit {
namespace {

constexpr std::string_view StdinName = "<stdin>";
constexpr std::string_view StdoutName = "<stdout>";

constexpr std::string_view UsageLine =
    "Usage: bankedit [--export FILE | --import FILE | --check | --help | --version]\n";

constexpr std::string_view HelpText =
    "Usage: bankedit [OPTION]\n"
    "Edit the Zandoro question bank, QUESTION.DAT in the current directory.\n"
    "With no option, start the interactive question editor and list maker.\n"
    "\n"
    "  --export FILE  write records 1 to 500 that hold a question to FILE as CSV\n"
    "                 (- for standard output)\n"
    "  --import FILE  write each row of the CSV FILE (- for standard input) into the\n"
    "                 record its number names; if any row is wrong, report every\n"
    "                 problem as FILE:LINE:COLUMN and write nothing\n"
    "  --check        list what a caller of the game would trip over in the bank\n"
    "  --help         display this help and exit\n"
    "  --version      output version information and exit\n"
    "\n"
    "The CSV has the header row number,question,a,b,c,d,answer and is UTF-8, each\n"
    "character a code page 437 glyph.\n"
    "\n"
    "Exit status: 0 if all went well (--check: nothing found), 1 if there was a\n"
    "problem (nothing written), 2 for a wrong option.\n";

constexpr std::string_view VersionText =
    "bankedit (Zandoro sysop tools) " ZANDORO_VERSION
    "\n"
    "The question editor and list maker for Zandoro's QUESTION.DAT.\n";

struct Option {
  std::string_view name;
  CommandKind kind;
  bool takes_file;  // FILE follows as the next argument, or after '='
};
constexpr std::array<Option, 5> Options = {{
    {"--export", CommandKind::Export, true},
    {"--import", CommandKind::Import, true},
    {"--check", CommandKind::Check, false},
    {"--help", CommandKind::Help, false},
    {"--version", CommandKind::Version, false},
}};

int Fail(const CommandStreams& streams, const FileFailure& failure) {
  streams.err(FormatFailure(failure));
  return StatusProblem;
}

// Writes `text` to standard output; a failure (a closed pipe, a full device) is reported.
int Print(common::FileSystem& fs, const CommandStreams& streams, std::string_view text) {
  if (auto failure = WriteStream(fs, streams.out, StdoutName, text)) return Fail(streams, *failure);
  return 0;
}

std::optional<FileFailure> ReadNamedFile(common::FileSystem& fs, const std::string& file,
                                         std::string& bytes) {
  const int fd = fs.Open(file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return FileFailure{file, std::strerror(-fd)};
  std::optional<FileFailure> failure = ReadStream(fs, fd, file, bytes, MaxCsvBytes);
  fs.Close(fd);  // read only: its close has nothing to report
  return failure;
}

std::optional<FileFailure> WriteNamedFile(common::FileSystem& fs, const std::string& file,
                                          const BankFile& bank, std::string_view bytes) {
  // Exporting over the bank would lose it: the name is looked at before it is truncated.
  struct stat target {};
  if (bank.exists && fs.Stat(file.c_str(), &target) == 0 && target.st_dev == bank.info.st_dev &&
      target.st_ino == bank.info.st_ino) {
    return FileFailure{file, "is the question bank itself; nothing written"};
  }
  const int fd = fs.Open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return FileFailure{file, std::strerror(-fd)};
  std::optional<FileFailure> failure = WriteStream(fs, fd, file, bytes);
  const int closed = fs.Close(fd);
  if (!failure && closed < 0) failure = FileFailure{file, std::strerror(-closed)};
  return failure;
}

int Export(const Command& command, common::FileSystem& fs, const CommandStreams& streams,
           const std::string& path) {
  BankFile bank;
  if (auto failure = ReadBank(fs, path, bank)) return Fail(streams, *failure);
  const std::string csv = ExportCsv(bank.bytes);
  if (command.file == "-") return Print(fs, streams, csv);
  if (auto failure = WriteNamedFile(fs, command.file, bank, csv)) return Fail(streams, *failure);
  return 0;
}

int Import(const Command& command, common::FileSystem& fs, const CommandStreams& streams,
           const std::string& path) {
  const bool from_stdin = command.file == "-";
  std::string csv;
  const std::optional<FileFailure> unread =
      from_stdin ? ReadStream(fs, streams.in, StdinName, csv, MaxCsvBytes)
                 : ReadNamedFile(fs, command.file, csv);
  if (unread) return Fail(streams, *unread);

  const CsvImport imported = ImportCsv(csv);
  if (!imported.problems.empty()) {
    const std::string shown = from_stdin ? std::string(StdinName) : ShownName(command.file);
    for (const CsvProblem& problem : imported.problems) {
      streams.err(FormatProblem(shown, problem));
    }
    return StatusProblem;
  }

  BankFile bank;
  if (auto failure = ReadBank(fs, path, bank)) return Fail(streams, *failure);
  std::string bytes = bank.exists ? bank.bytes : NewBlankList();
  ApplyRows(bytes, imported.rows);
  if (auto failure = ReplaceBank(fs, path, bytes)) return Fail(streams, *failure);
  return 0;
}

int Check(common::FileSystem& fs, const CommandStreams& streams, const std::string& path) {
  BankFile bank;
  if (auto failure = ReadBank(fs, path, bank)) return Fail(streams, *failure);
  if (!bank.exists) return Fail(streams, {path, std::strerror(ENOENT)});
  std::string report;
  const std::vector<std::string> findings = CheckBank(bank.bytes, ShownName(path));
  for (const std::string& finding : findings) report += finding + "\n";
  if (const int status = Print(fs, streams, report); status != 0) return status;
  return findings.empty() ? 0 : StatusProblem;
}

}  // namespace

Command ParseCommandLine(int argc, const char* const* argv) {
  const Command bad{CommandKind::BadUsage, {}};
  if (argc <= 1) return {};
  const std::string_view first = argv[1];
  for (const Option& option : Options) {
    if (!option.takes_file) {
      if (first == option.name) return argc == 2 ? Command{option.kind, {}} : bad;
      continue;
    }
    if (first == option.name && argc == 3 && *argv[2] != '\0') return {option.kind, argv[2]};
    const std::string joined = std::string(option.name) + "=";
    if (first.starts_with(joined) && first.size() > joined.size() && argc == 2) {
      return {option.kind, std::string(first.substr(joined.size()))};
    }
  }
  return bad;
}

int RunCommand(const Command& command, common::FileSystem& fs, const CommandStreams& streams,
               const std::string& bank) {
  switch (command.kind) {
    case CommandKind::Export:
      return Export(command, fs, streams, bank);
    case CommandKind::Import:
      return Import(command, fs, streams, bank);
    case CommandKind::Check:
      return Check(fs, streams, bank);
    case CommandKind::Help:
      return Print(fs, streams, HelpText);
    case CommandKind::Version:
      return Print(fs, streams, VersionText);
    case CommandKind::Interactive:
    case CommandKind::BadUsage:
      break;
  }
  streams.err(UsageLine);
  return StatusUsage;
}

}  // namespace bankedit
