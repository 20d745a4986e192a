// Prints how long `bankedit --export`, `--import`, `--replace` and `--check` take on a full bank of
// 500 questions, each a whole process, against floor_csv doing the same to the same files: a
// minimal C program that reads each file in one read, writes the same CSV or bank whole to a new
// file beside the old one, syncs it, renames it over the old one and syncs the directory (as
// bankedit replaces a file), and prints the same line. Not a test: the figures vary with the
// machine.
//
//   csv_bench [repetitions] [--rows]   (default 50; the median, least and most of each are
//                                      printed; --rows: the figures as rows of bench/run's table)
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bankedit/questions/question_record.h"
#include "bench/child_run.h"
#include "bench/figures.h"

namespace {

namespace fs = std::filesystem;

std::string FullBank() {
  std::string bank;
  for (int n = 1; n <= 501; ++n) {
    bankedit::QuestionRecord record;
    record.SetQuestionNo(static_cast<std::int16_t>(n));
    const std::string k = std::to_string(n);
    record.StoreField(bankedit::Field::QuestionText,
                      n == 501 ? "" : "Question " + k + ", \"quoted\" \x82\xC4\xB0 and more words");
    for (auto field : {bankedit::Field::ChoiceA, bankedit::Field::ChoiceB, bankedit::Field::ChoiceC,
                       bankedit::Field::ChoiceD}) {
      record.StoreField(field, "A choice of some length for " + k);
    }
    record.StoreField(bankedit::Field::CorrectAnswer, "B");
    bank.append(reinterpret_cast<const char*>(record.bytes().data()), bankedit::RecordSize);
  }
  return bank;
}

struct Command {
  const char* name;
  std::vector<std::string> arguments;
  const char* written;  // the file it writes, checked to be the same for both
};

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = bench::Repetitions(argc, argv, 50);
  const bool rows_only = bench::RowsWanted(argc, argv);
  char dir_template[] = "/tmp/csv_bench.XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 1;
  const fs::path dir = dir_template;
  const fs::path work = dir / "work";
  fs::create_directory(work);
  auto in_work = [&](const char* name) { return (work / name).string(); };
  const std::string bank = FullBank();
  bench::WriteWhole(in_work("QUESTION.DAT"), bank);
  const std::string out = (dir / "out.txt").string();
  // The CSV the import reads: the export's.
  bench::RunHeadless(bench::BankeditUnderTest(), work.string(), "/dev/null",
                     {"--export", "bank.csv"});

  const Command commands[] = {
      {"--export of 500 questions", {"--export", "out.csv"}, "out.csv"},
      {"--import of 500 questions", {"--import", "bank.csv"}, "QUESTION.DAT"},
      {"--replace of 500 questions", {"--replace", "bank.csv"}, "QUESTION.DAT"},
      {"--check of 500 questions", {"--check"}, nullptr},
  };
  if (!rows_only) {
    std::printf(
        "a bank of %zu bytes, its CSV %zu bytes; %d runs of each, milliseconds: median "
        "(least-most)\n",
        bank.size(), bench::ReadWhole(in_work("bank.csv")).size(), repetitions);
  }
  for (const Command& command : commands) {
    auto run = [&](const char* program) {
      return bench::RunHeadless(program, work.string(), "/dev/null", command.arguments, {0}, out)
          .micros;
    };
    // Both print the same and leave the same file.
    run(bench::BankeditUnderTest());
    const std::string printed = bench::ReadWhole(out);
    const std::string written = command.written ? bench::ReadWhole(in_work(command.written)) : "";
    run(FLOOR_CSV_PATH);
    if (bench::ReadWhole(out) != printed ||
        (command.written && bench::ReadWhole(in_work(command.written)) != written) ||
        bench::ReadWhole(in_work("QUESTION.DAT")) != bank) {
      std::fprintf(stderr, "csv_bench: floor_csv did not do what bankedit does (%s)\n",
                   command.name);
      return 1;
    }
    const auto [value, floor] = bench::TimeInTurns(
        repetitions, [] {}, [&] { return run(bench::BankeditUnderTest()); },
        [&] { return run(FLOOR_CSV_PATH); });
    const std::string figure =
        std::string(command.name) + " (" + std::to_string(repetitions) + " runs)";
    std::string floor_name = "floor_csv";
    for (const std::string& argument : command.arguments) floor_name += " " + argument;
    if (rows_only) {
      bench::Emit(bench::TimedRow("File work: whole runs against a minimal C program", figure,
                                  value.Scaled(1e-3), floor_name, floor.Scaled(1e-3), "ms"));
      continue;
    }
    std::printf("  %-28s %7.3f (%.3f-%.3f)   %-26s %7.3f (%.3f-%.3f)   %.2fx\n", command.name,
                value.median / 1000, value.least / 1000, value.most / 1000, floor_name.c_str(),
                floor.median / 1000, floor.least / 1000, floor.most / 1000,
                value.median / floor.median);
  }
  fs::remove_all(dir);
  return 0;
}
