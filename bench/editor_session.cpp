// Prints the wall time and peak memory of a headless editor session run by the real program:
// a new list made, then 500 questions added through the adder, each "y" asking for another.
// Standard input comes from a file and there is no controlling terminal (the child starts a new
// session). The time is set against a plain loop, in this process, of the same positioned reads
// and writes of 303 bytes: 501 records blanked, then for the k-th question k records searched
// and one written. Not a test: the figures vary with the machine.
//
//   editor_session [repetitions] [--rows]   (default 7; the median of each is printed; --rows: the
//                                            figures for the benchmark table)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bankedit/questions/question_file.h"
#include "bankedit/questions/question_record.h"
#include "bench/child_run.h"
#include "bench/figures.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Added = bankedit::MaxQuestions;

// Start menu choice 2 and its confirmation; the list maker then ends the program.
constexpr const char* MakeListInput = "2\nY\n";
// Start menu choice 3: the program's own start and end, for scale.
constexpr const char* QuitInput = "3\n";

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

bool BlankText(const std::uint8_t* record) {
  return std::all_of(record + 2, record + 62, [](std::uint8_t b) { return b == ' '; });
}

void Field(std::uint8_t* record, bankedit::Field field, const std::string& text) {
  const bankedit::FieldSpan span = bankedit::FieldLayout(field);
  std::memset(record + span.offset, ' ', span.width);
  std::memcpy(record + span.offset, text.data(), std::min(text.size(), span.width));
}

// The least the same file work can cost: one pread or pwrite per record, nothing else checked.
void PlainLoop(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) std::abort();
  std::uint8_t record[bankedit::RecordSize];
  auto at = [](int n) -> off_t { return bankedit::RecordStart(n); };
  auto read = [&](int n) {
    const ssize_t got = ::pread(fd, record, sizeof record, at(n));
    if (got < 0) std::abort();
    std::fill(record + got, record + sizeof record, std::uint8_t{0});
  };
  auto write = [&](int n) {
    if (::pwrite(fd, record, sizeof record, at(n)) != static_cast<ssize_t>(sizeof record)) {
      std::abort();
    }
  };
  for (int n = 1; n <= bankedit::BlankListSize; ++n) {
    read(n);
    record[0] = static_cast<std::uint8_t>(n & 0xFF);
    record[1] = static_cast<std::uint8_t>(n >> 8);
    std::fill(record + 2, record + 62, std::uint8_t{' '});
    write(n);
  }
  for (int k = 1; k <= Added; ++k) {
    int n = 1;
    for (read(n); !BlankText(record); read(++n)) {
    }
    Field(record, bankedit::Field::QuestionText, QuestionText(k));
    Field(record, bankedit::Field::ChoiceA, "THE FIRST CHOICE");
    Field(record, bankedit::Field::ChoiceB, "THE SECOND CHOICE");
    Field(record, bankedit::Field::ChoiceC, "THE THIRD CHOICE");
    Field(record, bankedit::Field::ChoiceD, "THE FOURTH CHOICE");
    Field(record, bankedit::Field::CorrectAnswer, "C");
    write(n);
  }
  ::close(fd);
}

// Both ways must leave the same file: 501 records, questions 1 to 500 in their slots.
void CheckList(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bool good = bytes.size() == bankedit::BlankListSize * bankedit::RecordSize;
  for (int k = 1; good && k <= Added; ++k) {
    const std::string text = QuestionText(k);
    good = bytes.compare((k - 1) * bankedit::RecordSize + 2, text.size(), text) == 0;
  }
  if (!good) {
    std::fprintf(stderr, "editor_session: %s is not the list of 500 questions\n", path.c_str());
    std::exit(1);
  }
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = bench::Repetitions(argc, argv, 7);
  char dir_template[] = "/tmp/editor_session.XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 1;
  const std::filesystem::path dir = dir_template;
  const std::filesystem::path work = dir / "work";
  std::filesystem::create_directory(work);
  const std::string list = (work / bankedit::QuestionFileName).string();
  const std::string make_input = (dir / "make.in").string();
  const std::string add_input = (dir / "add.in").string();
  const std::string quit_input = (dir / "quit.in").string();
  WriteFile(make_input, MakeListInput);
  WriteFile(quit_input, QuitInput);
  WriteFile(add_input, AddInput());

  std::vector<double> session, make, add, plain, quit;
  long make_rss = 0, add_rss = 0;
  auto run_session = [&] {
    quit.push_back(bench::RunHeadless(BANKEDIT_PATH, work.string(), quit_input).micros);
    std::filesystem::remove(list);
    const bench::ChildRun made = bench::RunHeadless(BANKEDIT_PATH, work.string(), make_input);
    const bench::ChildRun added = bench::RunHeadless(BANKEDIT_PATH, work.string(), add_input);
    CheckList(list);
    make.push_back(made.micros);
    add.push_back(added.micros);
    session.push_back(made.micros + added.micros);
    make_rss = std::max(make_rss, made.max_rss_kib);
    add_rss = std::max(add_rss, added.max_rss_kib);
  };
  auto run_plain = [&] {
    std::filesystem::remove(list);
    const auto start = Clock::now();
    PlainLoop(list);
    plain.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    CheckList(list);
  };
  for (int i = 0; i < repetitions; ++i) {
    // Alternate the order so that neither side always runs on a warm cache.
    if (i % 2 == 0) {
      run_session();
      run_plain();
    } else {
      run_plain();
      run_session();
    }
  }
  std::filesystem::remove_all(dir);

  const double ours = bench::Median(session), least = bench::Median(plain);
  if (bench::RowsWanted(argc, argv)) {
    bench::Emit({"File work",
                 "headless session: new list, 500 questions added (" + std::to_string(repetitions) +
                     " runs)",
                 ours / 1000, "plain loop, same reads and writes", least / 1000, "ms"});
    return 0;
  }
  std::printf("%d repetitions, median milliseconds\n", repetitions);
  std::printf("%-44s %10.2f\n", "bankedit: started and ended at once", bench::Median(quit) / 1000);
  std::printf("%-44s %10.2f\n", "bankedit: new list (one run)", bench::Median(make) / 1000);
  std::printf("%-44s %10.2f\n", "bankedit: 500 questions added (one run)",
              bench::Median(add) / 1000);
  std::printf("%-44s %10.2f\n", "bankedit: the whole session", ours / 1000);
  std::printf("%-44s %10.2f\n", "plain loop of the same reads and writes", least / 1000);
  std::printf("%-44s %9.2fx\n", "session against the plain loop", ours / least);
  std::printf("peak resident memory (KiB): new list %ld, adding %ld\n", make_rss, add_rss);
  return 0;
}
