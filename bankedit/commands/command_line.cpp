#include "bankedit/commands/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "bankedit/commands/bank_check.h"
#include "bankedit/commands/bank_csv.h"
#include "bankedit/commands/bank_files.h"
#include "bankedit/commands/bank_update.h"
#include "bankedit/commands/csv_charset.h"
#include "common/options.h"

#ifndef ZANDORO_VERSION
#error "ZANDORO_VERSION names the release (the project's version in CMake)"
#endif

namespace bankedit {
namespace {

constexpr std::string_view StdinName = "<stdin>";
constexpr std::string_view StdoutName = "<stdout>";

constexpr std::string_view HelpText =
    "Usage: bankedit [--bank FILE] [COMMAND]\n"
    "Edit the Zandoro question bank, QUESTION.DAT in the current directory.\n"
    "With no command, start the interactive question editor and list maker.\n"
    "\n"
    "  -b, --bank FILE       work on FILE instead of QUESTION.DAT\n"
    "      --export FILE     write records 1 to 500 that hold a question to FILE as\n"
    "                        CSV (- for standard output)\n"
    "      --import FILE     write each row of the CSV FILE (- for standard input)\n"
    "                        into the record its number names (a row without a\n"
    "                        number into the first empty slot); records not named\n"
    "                        stay as they are\n"
    "      --replace FILE    the same, and every record of 1 to 500 that no row\n"
    "                        names becomes an empty slot: the bank becomes what the\n"
    "                        CSV holds\n"
    "      --strict          with --import or --replace: what --check would find in\n"
    "                        the rows refuses the import, instead of a warning\n"
    "      --charset NAME    with --import, --replace or --export: the CSV is in\n"
    "                        the character set NAME (WINDOWS-1252, UTF-16, ...),\n"
    "                        not UTF-8\n"
    "      --check           list what a caller of the game would trip over in the\n"
    "                        bank\n"
    "  -h, --help            display this help and exit\n"
    "  -V, --version         output version information and exit\n"
    "\n"
    "The CSV has the header row number,question,a,b,c,d,answer (any case; comma,\n"
    "semicolon or tab between fields) and is UTF-8, each character a code page 437\n"
    "glyph. If any row is wrong, every problem is reported as FILE:LINE:COLUMN and\n"
    "nothing is written.\n"
    "\n"
    "Exit status:\n"
    "  0                     all went well (--check: nothing found), or the break\n"
    "                        key (Ctrl-C) ended the editor\n"
    "  1                     problems were found (nothing written), or the editor\n"
    "                        has no terminal and no redirected standard input, or\n"
    "                        a terminal that cannot move the cursor (TERM=dumb)\n"
    "  2                     a file could not be read or written, memory ran out or\n"
    "                        an argument is wrong\n"
    "  5, 7, 25, 52, 55, 57, 61, 62, 63, 67, 68, 70, 71, 72, 75, 76\n"
    "                        the editor stopped at the fatal error of that number\n"
    "                        (62: the redirected input ran out)\n"
    "  128 + N               signal N (SIGTERM, SIGHUP) ended the program\n";

constexpr std::string_view VersionText =
    "bankedit (Zandoro sysop tools) " ZANDORO_VERSION
    "\n"
    "The question editor and list maker for Zandoro's QUESTION.DAT.\n";

// The options, each a command but --bank and --strict; a command's id is its kind.
constexpr int BankOption = 100;
constexpr int StrictOption = 101;
constexpr int CharsetOption = 102;
constexpr std::array<common::KnownOption, 9> Options = {{
    {static_cast<int>(CommandKind::Export), "export", 0, true},
    {static_cast<int>(CommandKind::Import), "import", 0, true},
    {static_cast<int>(CommandKind::Replace), "replace", 0, true},
    {static_cast<int>(CommandKind::Check), "check"},
    {static_cast<int>(CommandKind::Help), "help", 'h'},
    {static_cast<int>(CommandKind::Version), "version", 'V'},
    {BankOption, "bank", 'b', true},
    {StrictOption, "strict"},
    {CharsetOption, "charset", 0, true},
}};

int Fail(const CommandStreams& streams, const FileFailure& failure) {
  streams.err(FormatFailure(failure));
  return StatusTrouble;
}

// Writes `text` to standard output; a failure (a closed pipe, a full device) is reported.
int Print(common::FileSystem& fs, const CommandStreams& streams, std::string_view text) {
  if (auto failure = WriteStream(fs, streams.out, StdoutName, text)) return Fail(streams, *failure);
  return 0;
}

// The CSV fed to the importer as it is read: from standard input or the named file.
std::optional<FileFailure> ReadCsv(common::FileSystem& fs, const Command& command,
                                   const CommandStreams& streams, CsvImporter& importer) {
  const auto take = [&importer](std::string_view piece) { importer.Feed(piece); };
  if (command.file == "-") {
    return ReadStreamPieces(fs, streams.in, StdinName, MaxCsvBytes, take);
  }
  const int fd = fs.Open(command.file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return FileFailure{command.file, std::strerror(-fd)};
  std::optional<FileFailure> failure = ReadStreamPieces(fs, fd, command.file, MaxCsvBytes, take);
  fs.Close(fd);  // read only: its close has nothing to report
  return failure;
}

// A named file that is not a regular one (a FIFO, a device such as /dev/full or /dev/stdout) is
// written as a stream, nothing ever made beside it; anything else is replaced whole, so that a
// failure leaves the old file as it was.
std::optional<FileFailure> WriteNamedFile(common::FileSystem& fs, const std::string& file,
                                          const BankFile& bank, std::string_view bytes) {
  struct stat target {};
  const bool exists = fs.Stat(file.c_str(), &target) == 0;
  // Exporting over the bank would lose it.
  if (exists && bank.exists && target.st_dev == bank.info.st_dev &&
      target.st_ino == bank.info.st_ino) {
    return FileFailure{file, "is the question bank itself; nothing written"};
  }
  if (!exists || S_ISREG(target.st_mode)) return ReplaceNamedFile(fs, file, bytes);
  const int fd = fs.Open(file.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return FileFailure{file, std::strerror(-fd)};
  std::optional<FileFailure> failure = WriteStream(fs, fd, file, bytes);
  const int closed = fs.Close(fd);
  if (!failure && closed < 0) failure = FileFailure{file, std::strerror(-closed)};
  return failure;
}

int Export(const Command& command, common::FileSystem& fs, const CommandStreams& streams) {
  BankFile bank;
  if (auto failure = ReadBank(fs, command.bank, bank)) return Fail(streams, *failure);
  std::string csv = ExportCsv(bank.bytes);
  if (!command.charset.empty()) {
    std::string lines;
    for (const std::string& line :
         GlyphsNotHeld(bank.bytes, ShownName(command.bank), command.charset))
      lines += line + "\n";
    if (!lines.empty()) {
      streams.err(lines);
      return StatusFound;
    }
    csv = ConvertedText(command.charset, csv);
  }
  if (command.file == "-") return Print(fs, streams, csv);
  if (auto failure = WriteNamedFile(fs, command.file, bank, csv)) return Fail(streams, *failure);
  return 0;
}

// The problems, the first MaxProblems of them, and how many more there were.
int Refuse(const CommandStreams& streams, std::string_view shown, const CsvProblems& problems) {
  std::string lines;
  for (const CsvProblem& problem : problems.kept()) lines += FormatProblem(shown, problem);
  if (problems.more() > 0) lines += FormatMoreProblems(shown, problems.more());
  streams.err(lines);
  return StatusFound;
}

// --import and --replace: everything is checked before anything is written, and what --check
// would find in the rows is a warning (a problem under --strict).
int Import(const Command& command, common::FileSystem& fs, const CommandStreams& streams) {
  const std::string shown = command.file == "-" ? std::string(StdinName) : ShownName(command.file);
  CsvImporter importer(command.charset);
  if (auto failure = ReadCsv(fs, command, streams, importer)) return Fail(streams, *failure);
  CsvImport imported = importer.Finish();

  BankFile bank;
  if (auto failure = ReadBank(fs, command.bank, bank)) return Fail(streams, *failure);
  BankUpdate update =
      UpdateBank(bank.bytes, imported.rows,
                 command.kind == CommandKind::Replace ? UpdateMode::Replace : UpdateMode::Import);
  for (CsvProblem& problem : update.problems) {
    imported.problems.Add({problem.line, problem.column}, std::move(problem.what));
  }
  // The import's own warnings and the update's, in the order of the text.
  std::vector<CsvProblem> all_warnings = std::move(imported.warnings);
  all_warnings.insert(all_warnings.end(), std::make_move_iterator(update.warnings.begin()),
                      std::make_move_iterator(update.warnings.end()));
  PutInTextOrder(all_warnings);
  if (command.strict) {
    for (CsvProblem& warning : all_warnings) {
      imported.problems.Add({warning.line, warning.column}, std::move(warning.what));
    }
  }
  // The header's warnings are at its line, before any other.
  std::string warnings;
  for (const CsvProblem& warning : imported.header_warnings) {
    warnings += FormatWarning(shown, warning);
  }
  if (!imported.problems.empty()) {
    if (!warnings.empty()) streams.err(warnings);
    return Refuse(streams, shown, imported.problems);
  }

  // The report is made before the bank is replaced: once it is, the status is the import's
  // whatever standard output does, since a status of 2 says the bank is as it was.
  for (const CsvProblem& warning : all_warnings) warnings += FormatWarning(shown, warning);
  const std::string summary = UpdateSummary(shown, update);
  if (auto failure = ReplaceBank(fs, command.bank, bank, update.bytes)) {
    if (!failure->replaced) return Fail(streams, *failure);
    streams.err(FormatFailure(*failure));  // the new bank is in place: the status is the import's
  }
  if (!warnings.empty()) streams.err(warnings);
  if (auto failure = WriteStream(fs, streams.out, StdoutName, summary)) {
    streams.err(FormatFailure(*failure));
  }
  return 0;
}

int Check(common::FileSystem& fs, const CommandStreams& streams, const std::string& path) {
  BankFile bank;
  if (auto failure = ReadBank(fs, path, bank)) return Fail(streams, *failure);
  if (!bank.exists) return Fail(streams, {path, std::strerror(ENOENT)});
  std::string report;
  const std::vector<std::string> findings =
      CheckBank(bank.bytes, static_cast<std::uintmax_t>(bank.info.st_size), ShownName(path));
  for (const std::string& finding : findings) report += finding + "\n";
  report += CheckSummary(CountSlots(bank.bytes), findings.size());
  if (const int status = Print(fs, streams, report); status != 0) return status;
  return findings.empty() ? 0 : StatusFound;
}

}  // namespace

Command ParseCommandLine(int argc, const char* const* argv) {
  Command command;
  const auto bad = [&command](std::string error) {
    command = Command{};
    command.kind = CommandKind::BadUsage;
    command.error = std::move(error);
    return command;
  };
  const common::ParsedOptions parsed = common::ParseOptions(argc, argv, Options);
  if (parsed.error) return bad(*parsed.error);
  std::string command_spelled;
  std::vector<int> given;
  for (const common::GivenOption& option : parsed.options) {
    const auto row = std::find_if(Options.begin(), Options.end(),
                                  [&](const auto& known) { return known.id == option.id; });
    if (std::find(given.begin(), given.end(), option.id) != given.end()) {
      return bad("option '--" + std::string(row->long_name) + "' is given twice");
    }
    given.push_back(option.id);
    const bool names_file = row->takes_value && row->id != CharsetOption;
    // An empty name names no file; said here rather than as a failure to open "".
    if (names_file && option.value.empty()) {
      return bad("option '" + option.spelled + "' needs a file name");
    }
    if (option.id == BankOption) {
      command.bank = option.value;
    } else if (option.id == CharsetOption) {
      if (option.value.empty()) return bad("option '--charset' needs the name of a character set");
      command.charset = option.value;
    } else if (option.id == StrictOption) {
      command.strict = true;
    } else if (!command_spelled.empty()) {
      return bad("options '" + command_spelled + "' and '" + option.spelled +
                 "' cannot be given together");
    } else {
      command.kind = static_cast<CommandKind>(option.id);
      command.file = option.value;
      command_spelled = option.spelled;
    }
  }
  if (command.strict && command.kind != CommandKind::Import &&
      command.kind != CommandKind::Replace) {
    return bad("option '--strict' goes with '--import' or '--replace'");
  }
  if (!command.charset.empty()) {
    if (command.kind != CommandKind::Import && command.kind != CommandKind::Replace &&
        command.kind != CommandKind::Export) {
      return bad("option '--charset' goes with '--import', '--replace' or '--export'");
    }
    if (!KnownCharset(command.charset)) {
      return bad("unknown character set '" + command.charset + "'");
    }
  }
  return command;
}

int RunCommand(const Command& command, common::FileSystem& fs, const CommandStreams& streams) {
  try {
    switch (command.kind) {
      case CommandKind::Export:
        return Export(command, fs, streams);
      case CommandKind::Import:
      case CommandKind::Replace:
        return Import(command, fs, streams);
      case CommandKind::Check:
        return Check(fs, streams, command.bank);
      case CommandKind::Help:
        return Print(fs, streams, HelpText);
      case CommandKind::Version:
        return Print(fs, streams, VersionText);
      case CommandKind::Interactive:
      case CommandKind::BadUsage:
        break;
    }
    streams.err(common::UsageError("bankedit", command.error));
  } catch (const std::bad_alloc&) {
    // What a command writes is made before the bank is replaced, and a replacement given up
    // removes its new file: the bank is as it was.
    streams.err("bankedit: out of memory\n");
  }
  return StatusTrouble;
}

}  // namespace bankedit
