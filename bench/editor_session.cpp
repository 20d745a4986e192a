// Prints the wall time and peak memory of a headless editor session run by the real program: a
// new list made, then 500 questions added through the adder, each "y" asking for another and
// each searching the list from record 1 for its slot. Standard input comes from a file, standard
// output goes to /dev/null and there is no controlling terminal (the child starts a new session).
// The two runs are set against floor_editor given the same answers: a minimal C program that
// leaves the same QUESTION.DAT in the fewest calls (one read of the answers, one pread of records
// 1 to 500 a search, one pwrite a record). Not a test: the figures vary with the machine.
//
//   editor_session [repetitions] [--rows]   (default 7; the median, least and most are printed;
//                                            --rows: the figures for the benchmark table)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bankedit/questions/question_record.h"
#include "bench/child_run.h"
#include "bench/figures.h"

namespace {

constexpr int Added = bankedit::MaxQuestions;

// Start menu choice 2 and its confirmation; the list maker then ends the program.
constexpr const char* MakeListInput = "2\nY\n";

std::string QuestionText(int k) {
  return "QUESTION NUMBER " + std::to_string(k) + " OF THE NEW LIST: WHAT COMES NEXT?";
}

// The editor, its greeting, the adder; 500 questions; the menu's 4 ends the program.
std::string AddInput() {
  std::string in = "1\n\n3\n";
  for (int k = 1; k <= Added; ++k) {
    in += QuestionText(k) + "\n";
    in += "THE FIRST CHOICE\nTHE SECOND CHOICE\nTHE THIRD CHOICE\nTHE FOURTH CHOICE\nC\n";
    in += k < Added ? "y\n" : "N\n";
  }
  return in + "4\n";
}

// Both programs must leave the same file: 501 records, questions 1 to 500 in their slots.
void CheckList(const std::string& bytes, const char* who) {
  bool good = bytes.size() == bankedit::BlankListSize * bankedit::RecordSize;
  for (int k = 1; good && k <= Added; ++k) {
    const std::string text = QuestionText(k);
    good = bytes.compare((k - 1) * bankedit::RecordSize + 2, text.size(), text) == 0;
  }
  if (!good) {
    std::fprintf(stderr, "editor_session: %s did not leave the list of 500 questions\n", who);
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = bench::Repetitions(argc, argv, 7);
  char dir_template[] = "/tmp/editor_session.XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 1;
  const std::filesystem::path dir = dir_template;
  const std::filesystem::path work = dir / "work";
  std::filesystem::create_directory(work);
  const std::string list = (work / "QUESTION.DAT").string();
  const std::string make_input = (dir / "make.in").string();
  const std::string add_input = (dir / "add.in").string();
  bench::WriteWhole(make_input, MakeListInput);
  bench::WriteWhole(add_input, AddInput());

  std::vector<double> make, add;
  long make_rss = 0, add_rss = 0;
  auto session = [&](const char* program, bool ours) {
    const bench::ChildRun made = bench::RunHeadless(program, work.string(), make_input);
    const bench::ChildRun added = bench::RunHeadless(program, work.string(), add_input);
    if (ours) {
      make.push_back(made.micros);
      add.push_back(added.micros);
      make_rss = std::max(make_rss, made.max_rss_kib);
      add_rss = std::max(add_rss, added.max_rss_kib);
    }
    return made.micros + added.micros;
  };
  auto prepare = [&] { std::filesystem::remove(list); };
  prepare();
  session(bench::BankeditUnderTest(), true);
  const std::string ours = bench::ReadWhole(list);
  CheckList(ours, "bankedit");
  prepare();
  session(FLOOR_EDITOR_PATH, false);
  if (bench::ReadWhole(list) != ours) {
    std::fprintf(stderr, "editor_session: floor_editor left another file than bankedit\n");
    return 1;
  }
  make.clear();
  add.clear();
  const auto [value, floor] = bench::TimeInTurns(
      repetitions, prepare, [&] { return session(bench::BankeditUnderTest(), true); },
      [&] { return session(FLOOR_EDITOR_PATH, false); });
  std::filesystem::remove_all(dir);

  if (bench::RowsWanted(argc, argv)) {
    bench::Emit(bench::TimedRow("File work: whole runs against a minimal C program",
                                "headless fill: new list, then 500 questions added, 2 runs (" +
                                    std::to_string(repetitions) + " runs)",
                                value.Scaled(1e-3), "floor_editor, the same answers",
                                floor.Scaled(1e-3), "ms"));
    return 0;
  }
  const bench::Spread made = bench::SpreadOf(make).Scaled(1e-3);
  const bench::Spread added = bench::SpreadOf(add).Scaled(1e-3);
  std::printf("%d repetitions, milliseconds: median (least-most)\n", repetitions);
  std::printf("%-40s %8.2f (%.2f-%.2f)\n", "bankedit: new list (one run)", made.median, made.least,
              made.most);
  std::printf("%-40s %8.2f (%.2f-%.2f)\n", "bankedit: 500 questions added (one run)", added.median,
              added.least, added.most);
  std::printf("%-40s %8.2f (%.2f-%.2f)\n", "bankedit: the two runs", value.median / 1000,
              value.least / 1000, value.most / 1000);
  std::printf("%-40s %8.2f (%.2f-%.2f)\n", "floor_editor: the same two runs", floor.median / 1000,
              floor.least / 1000, floor.most / 1000);
  std::printf("%-40s %7.2fx\n", "bankedit against the floor", value.median / floor.median);
  std::printf("peak resident memory (KiB): new list %ld, adding %ld\n", make_rss, add_rss);
  return 0;
}
