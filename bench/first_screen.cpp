// Prints, for bankedit and doorsetup on a pty of 80x25 of their own, the time from the start of
// the program until the last byte of its first screen has arrived, against plain_writer writing
// the same bytes; and each program's peak resident memory in a short session, against
// plain_writer's. The bytes of the first screen are what the program writes before it waits for
// a key. Not a test: the figures vary with the machine.
//
//   first_screen [repetitions] [--rows]   (default 21; the median of each is printed; --rows: the
//                                          figures for the benchmark table)
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "bench/figures.h"

namespace {

struct Program {
  const char* name;
  const char* path;
  const char* first_screen;  // its name in the table
  std::string session;       // keys of a short session, sent once raw mode is set
};

// What one program writes first, when it waits for a key.
std::string FirstScreen(const Program& program, const std::string& dir) {
  bench::PtyChild child(program.path, dir);
  child.ReadUntil([](const std::string&) { return false; }, 500);
  if (child.output().empty()) {
    std::fprintf(stderr, "first_screen: %s wrote nothing\n", program.name);
    std::exit(1);
  }
  return child.output();
}

// Microseconds from the start until `bytes` have all arrived; the child's peak memory.
bench::ChildRun TimeToScreen(const char* path, const std::string& dir, const std::string& bytes,
                             const char* argument = nullptr) {
  bench::PtyChild child(path, dir, argument);
  const bool whole =
      child.ReadUntil([&](const std::string& out) { return out.size() >= bytes.size(); });
  bench::ChildRun run;
  run.micros = bench::MicrosSince(child.start());
  if (!whole || child.output().compare(0, bytes.size(), bytes) != 0) {
    std::fprintf(stderr, "first_screen: %s wrote another first screen\n", path);
    std::exit(1);
  }
  return run;
}

long SessionPeak(const Program& program, const std::string& dir) {
  bench::PtyChild child(program.path, dir);
  child.WaitForRawMode();
  child.Send(program.session);
  const bench::ChildRun run = child.Finish();
  if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
    std::fprintf(stderr, "first_screen: %s ended with status %d\n", program.name, run.status);
    std::exit(1);
  }
  return run.max_rss_kib;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = bench::Repetitions(argc, argv, 21);
  const bool rows_only = bench::RowsWanted(argc, argv);
  char dir_template[] = "/tmp/first_screen.XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 1;
  const std::filesystem::path dir = dir_template;

  // bankedit: the editor's greeting, a question viewed, the menu's 4. doorsetup: a board type,
  // then the nine answers of its second screen.
  std::string setup_keys = "2\r";
  for (int i = 0; i < 9; ++i) setup_keys += "AN ANSWER\r";
  const Program programs[] = {
      {"bankedit", bench::BankeditUnderTest(), "bankedit's start menu", "1\r\r1\r7\r\r0\r4\r"},
      {"doorsetup", DOORSETUP_PATH, "doorsetup's first screen", setup_keys},
  };
  if (!rows_only) {
    std::printf("%d repetitions, median milliseconds from the start to the whole first screen\n",
                repetitions);
  }
  for (const Program& program : programs) {
    const std::string work = (dir / program.name).string();
    std::filesystem::create_directory(work);
    const std::string screen = FirstScreen(program, work);
    const std::string screen_file = (dir / (std::string(program.name) + ".screen")).string();
    std::ofstream(screen_file, std::ios::binary) << screen;

    std::vector<double> ours, least;
    for (int i = 0; i < repetitions; ++i) {
      // Alternate the order so that neither side always runs on a warm cache.
      auto own = [&] { ours.push_back(TimeToScreen(program.path, work, screen).micros); };
      auto plain = [&] {
        least.push_back(TimeToScreen(PLAIN_WRITER_PATH, work, screen, screen_file.c_str()).micros);
      };
      if (i % 2 == 0) {
        own();
        plain();
      } else {
        plain();
        own();
      }
    }
    const long peak = SessionPeak(program, work);
    long writer_peak = 0;
    {
      bench::PtyChild writer(PLAIN_WRITER_PATH, work, screen_file.c_str());
      writer.ReadUntil([&](const std::string& out) { return out.size() >= screen.size(); });
      writer_peak = writer.Kill().max_rss_kib;
    }
    const bench::Spread a = bench::SpreadOf(ours).Scaled(1e-3);
    const bench::Spread b = bench::SpreadOf(least).Scaled(1e-3);
    if (rows_only) {
      bench::Emit(bench::TimedRow("Start to the first complete screen (pty)",
                                  std::string(program.first_screen) + ", " +
                                      std::to_string(screen.size()) + " bytes (" +
                                      std::to_string(repetitions) + " runs)",
                                  a, "plain_writer writing the same bytes", b, "ms"));
      bench::Emit({"Peak resident memory (pty)", std::string(program.name) + ", a short session",
                   static_cast<double>(peak), "plain_writer writing its first screen",
                   static_cast<double>(writer_peak), "KiB"});
      continue;
    }
    std::printf(
        "%-10s first screen %5zu bytes: %.3f ms (%.3f-%.3f), plain writer %.3f ms (%.3f-%.3f), "
        "%.2fx\n",
        program.name, screen.size(), a.median, a.least, a.most, b.median, b.least, b.most,
        a.median / b.median);
    std::printf("%-10s peak resident memory in a short session: %ld KiB, plain writer %ld KiB\n",
                program.name, peak, writer_peak);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
