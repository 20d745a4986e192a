// Prints how long bankedit takes, as a whole process from a file of answers, to make a new list of
// 501 records (start menu 2, then Y) on a new file and over a list of 501 records, and to start
// and end at once (start menu 3); each against floor_editor, a minimal C program taking the same
// answers and leaving the same QUESTION.DAT in the fewest calls. Not a test: the figures vary
// with the machine.
//
//   list_maker [repetitions] [--rows]   (default 200; the median, least and most of each are
//                                        printed; --rows: the figures for the benchmark table)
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

struct Scenario {
  const char* name;
  const char* answers;
  bool existing;  // a list of 501 records is there before each run; otherwise no file
};

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = bench::Repetitions(argc, argv, 200);
  const bool rows_only = bench::RowsWanted(argc, argv);
  char dir_template[] = "/tmp/list_maker_bench.XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 1;
  const fs::path dir = dir_template;
  const fs::path work = dir / "work";
  fs::create_directory(work);
  const std::string list = (work / "QUESTION.DAT").string();
  const std::string existing(bankedit::BlankListSize * bankedit::RecordSize, 'q');

  const Scenario scenarios[] = {
      {"bankedit started and ended at once (start menu, 3)", "3\n", false},
      {"list maker, 501 records, new file", "2\nY\n", false},
      {"list maker, 501 records, over 501 records", "2\nY\n", true},
  };
  if (!rows_only) {
    std::printf("%d runs of each, microseconds: median (least-most)\n", repetitions);
  }
  for (const Scenario& scenario : scenarios) {
    const std::string answers = (dir / "answers").string();
    bench::WriteWhole(answers, scenario.answers);
    auto prepare = [&] {
      fs::remove(list);
      if (scenario.existing) bench::WriteWhole(list, existing);
    };
    auto run = [&](const char* program) {
      return bench::RunHeadless(program, work.string(), answers).micros;
    };
    // Both leave the same file.
    prepare();
    run(bench::BankeditUnderTest());
    const std::string ours = bench::ReadWhole(list);
    prepare();
    run(FLOOR_EDITOR_PATH);
    if (bench::ReadWhole(list) != ours || fs::exists(list) != (scenario.answers[0] == '2')) {
      std::fprintf(stderr, "list_maker: bankedit and floor_editor leave different files (%s)\n",
                   scenario.name);
      return 1;
    }
    const auto [value, floor] = bench::TimeInTurns(
        repetitions, prepare, [&] { return run(bench::BankeditUnderTest()); },
        [&] { return run(FLOOR_EDITOR_PATH); });
    const std::string figure =
        std::string(scenario.name) + " (" + std::to_string(repetitions) + " runs)";
    if (rows_only) {
      bench::Emit(bench::TimedRow("File work: whole runs against a minimal C program", figure,
                                  value.Scaled(1e-3), "floor_editor, the same answers",
                                  floor.Scaled(1e-3), "ms"));
      continue;
    }
    std::printf("%-55s %8.0f (%.0f-%.0f)  floor_editor %8.0f (%.0f-%.0f)  %.2fx\n", scenario.name,
                value.median, value.least, value.most, floor.median, floor.least, floor.most,
                value.median / floor.median);
  }
  fs::remove_all(dir);
  return 0;
}
