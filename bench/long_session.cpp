// Prints the time per step of a long headless session of bankedit through every screen (see
// long_session.h) at 10, 100, 1,000 and 10,000 steps, each against floor_editor given the same
// answers: a minimal C program that leaves the same QUESTION.DAT in the fewest calls. A step's
// time is the session's time over its steps; the session's fixed part (both runs started and
// ended, the greeting, the new list: the shortest session, of five steps) weighs on the short
// ones, and a time per step that then stays the same means the time grows linearly with the
// steps. Also the peak resident memory at 10,000 steps against that at 10. Not a test: the
// figures vary with the machine.
//
//   long_session [repetitions] [--rows]   (default 7; the median, least and most of each are
//                                          printed; --rows: the figures for the benchmark table)
#include "bench/long_session.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "bench/figures.h"

namespace {

struct Measured {
  int steps;
  bench::Spread ours;   // microseconds
  bench::Spread floor;  // the same
  long max_rss_kib;     // bankedit's
};

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = bench::Repetitions(argc, argv, 7);
  char dir_template[] = "/tmp/long_session.XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 1;
  const std::filesystem::path dir = dir_template;
  const std::string work = (dir / "work").string();
  std::filesystem::create_directory(work);
  const std::string list = (dir / "work" / "QUESTION.DAT").string();
  const std::string editor_in = (dir / "editor.in").string();
  const std::string list_maker_in = (dir / "list_maker.in").string();
  const std::string fixture = bench::LongSessionList();

  std::vector<Measured> measured;
  for (const int steps : {bench::FixedSessionSteps, 10, 100, 1000, 10000}) {
    const bench::LongSession session = bench::MakeLongSession(steps);
    bench::WriteWhole(editor_in, session.editor_run);
    bench::WriteWhole(list_maker_in, session.list_maker_run);
    long rss = 0;
    auto run = [&](const char* program, bool ours) {
      const bench::ChildRun editor = bench::RunHeadless(program, work, editor_in);
      const bench::ChildRun maker = bench::RunHeadless(program, work, list_maker_in);
      if (ours) rss = std::max({rss, editor.max_rss_kib, maker.max_rss_kib});
      return editor.micros + maker.micros;
    };
    auto prepare = [&] { bench::WriteWhole(list, fixture); };
    // Both leave the same file.
    prepare();
    run(bench::BankeditUnderTest(), true);
    const std::string ours = bench::ReadWhole(list);
    prepare();
    run(FLOOR_EDITOR_PATH, false);
    if (bench::ReadWhole(list) != ours) {
      std::fprintf(stderr, "long_session: floor_editor left another file (%d steps)\n", steps);
      return 1;
    }
    const auto [value, floor] = bench::TimeInTurns(
        repetitions, prepare, [&] { return run(bench::BankeditUnderTest(), true); },
        [&] { return run(FLOOR_EDITOR_PATH, false); });
    measured.push_back({steps, value, floor, rss});
  }
  std::filesystem::remove_all(dir);

  // The session of five steps is the fixed part of every session: both runs started and ended,
  // the greeting, the new list.
  const Measured fixed = measured.front();
  measured.erase(measured.begin());
  const Measured& longest = measured.back();
  if (bench::RowsWanted(argc, argv)) {
    const std::string section = "Long headless session through every bankedit screen";
    const std::string runs = " (" + std::to_string(repetitions) + " runs)";
    const std::string floor = "floor_editor, the same answers";
    bench::Emit(bench::TimedRow(section, "the fixed part: a session of 5 steps, 2 runs" + runs,
                                fixed.ours.Scaled(1e-3), floor, fixed.floor.Scaled(1e-3), "ms"));
    for (const Measured& m : measured) {
      bench::Emit(bench::TimedRow(
          section, "time per step, " + std::to_string(m.steps) + " steps" + runs,
          m.ours.Scaled(1.0 / m.steps), floor, m.floor.Scaled(1.0 / m.steps), "us/step"));
    }
    bench::Emit({section, "peak resident memory, 10000 steps", double(longest.max_rss_kib),
                 "bankedit's peak, 10 steps", double(measured.front().max_rss_kib), "KiB"});
    return 0;
  }
  std::printf(
      "%d repetitions, medians (least-most); the session of %d steps takes %.2f ms, "
      "floor_editor %.2f ms\n",
      repetitions, fixed.steps, fixed.ours.median / 1000, fixed.floor.median / 1000);
  std::printf("%8s %22s %22s %10s\n", "steps", "us per step", "floor us per step", "peak KiB");
  for (const Measured& m : measured) {
    const bench::Spread ours = m.ours.Scaled(1.0 / m.steps);
    const bench::Spread floor = m.floor.Scaled(1.0 / m.steps);
    std::printf("%8d %8.1f (%.1f-%.1f) %8.1f (%.1f-%.1f) %10ld\n", m.steps, ours.median, ours.least,
                ours.most, floor.median, floor.least, floor.most, m.max_rss_kib);
  }
  return 0;
}
