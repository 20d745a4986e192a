// Prints the time per step of a long headless session of bankedit through every screen (see
// long_session.h) at 10, 100, 1,000 and 10,000 steps, and its peak resident memory at 10 and at
// 10,000 steps. A step's time is the session's time over its steps; the session's fixed part
// (both runs started and ended, the greeting, the new list: the shortest session, of five steps)
// weighs on the short ones, and a time per step that then stays the same means the time grows
// linearly with the steps. Not a test: the figures vary with the machine.
//
//   long_session [repetitions] [--rows]   (default 7; the median of each is printed; --rows: the
//                                          figures for the benchmark table)
#include "bench/long_session.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bankedit/questions/question_file.h"
#include "bankedit/questions/question_record.h"
#include "bench/child_run.h"
#include "bench/figures.h"

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) std::abort();
}

struct Measured {
  int steps;
  double micros;  // median
  long max_rss_kib;
};

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = bench::Repetitions(argc, argv, 7);
  char dir_template[] = "/tmp/long_session.XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 1;
  const std::filesystem::path dir = dir_template;
  const std::string work = (dir / "work").string();
  std::filesystem::create_directory(work);
  const std::filesystem::path list = dir / "work" / bankedit::QuestionFileName;
  const std::string fixture = bench::LongSessionList();
  WriteFile(dir / "quit.in", "3\n");

  std::vector<double> quit;
  for (int i = 0; i < 2 * repetitions + 1; ++i) {
    quit.push_back(bench::RunHeadless(BANKEDIT_PATH, work, (dir / "quit.in").string()).micros);
  }
  const double start_and_end = bench::Median(quit);

  std::vector<Measured> measured;
  for (const int steps : {bench::FixedSessionSteps, 10, 100, 1000, 10000}) {
    const bench::LongSession session = bench::MakeLongSession(steps);
    WriteFile(dir / "editor.in", session.editor_run);
    WriteFile(dir / "list_maker.in", session.list_maker_run);
    std::vector<double> times;
    long rss = 0;
    for (int i = 0; i < repetitions; ++i) {
      WriteFile(list, fixture);
      const bench::ChildRun editor =
          bench::RunHeadless(BANKEDIT_PATH, work, (dir / "editor.in").string());
      const bench::ChildRun maker =
          bench::RunHeadless(BANKEDIT_PATH, work, (dir / "list_maker.in").string());
      times.push_back(editor.micros + maker.micros);
      rss = std::max({rss, editor.max_rss_kib, maker.max_rss_kib});
    }
    measured.push_back({steps, bench::Median(times), rss});
  }
  std::filesystem::remove_all(dir);

  // The session of five steps is the fixed part of every session: both runs started and ended,
  // the greeting, the new list.
  const Measured fixed = measured.front();
  measured.erase(measured.begin());
  auto per_step = [](const Measured& m) { return m.micros / m.steps; };
  const Measured& longest = measured.back();
  if (bench::RowsWanted(argc, argv)) {
    const std::string section = "Long headless session through every bankedit screen";
    const std::string runs = " (" + std::to_string(repetitions) + " runs)";
    bench::Emit({section, "the fixed part: a session of 5 steps" + runs, fixed.micros / 1000,
                 "bankedit started and ended twice", 2 * start_and_end / 1000, "ms"});
    for (const Measured& m : measured) {
      bench::Emit({section, "time per step, " + std::to_string(m.steps) + " steps" + runs,
                   per_step(m), "time per step, 10000 steps", per_step(longest), "us/step"});
    }
    bench::Emit({section, "peak resident memory, 10000 steps", double(longest.max_rss_kib),
                 "peak resident memory, 10 steps", double(measured.front().max_rss_kib), "KiB"});
    return 0;
  }
  std::printf(
      "%d repetitions, median; the session of %d steps takes %.2f ms, bankedit started\n"
      "and ended twice %.2f ms\n",
      repetitions, fixed.steps, fixed.micros / 1000, 2 * start_and_end / 1000);
  std::printf("%8s %12s %14s %10s\n", "steps", "total ms", "us per step", "peak KiB");
  for (const Measured& m : measured) {
    std::printf("%8d %12.2f %14.1f %10ld\n", m.steps, m.micros / 1000, per_step(m), m.max_rss_kib);
  }
  return 0;
}
