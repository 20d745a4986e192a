// Prints the peak resident memory of `bankedit --import` on the worst inputs up to the CSV's size
// bound of 16 MiB (a sheet of empty rows, of short refused rows, one row of 16 million commas, one
// field of 16 MiB), against the 64 MiB any input must stay below; and how long a whole
// `bankedit --import` of 16 MiB takes (empty rows, rows each refused, one quoted field) against a
// whole python3 run reading the same file with its csv module. Not a test: the figures vary with
// the machine and the C library.
//
//   csv_memory [repetitions] [--rows]   (default 7 timed runs of each; --rows: the figures as rows
//                                       of bench/run's table)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/child_run.h"
#include "bench/figures.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t Bound = std::size_t{16} << 20;
constexpr double LimitKib = 64 * 1024;

struct Input {
  const char* name;
  std::string head;    // after the header row
  std::string repeat;  // repeated to the bound
  std::string tail;
  bool peak;   // its peak memory measured
  bool timed;  // its time set against python3's
};

// Reads every row of the file it is given, each field as long as the file.
constexpr std::string_view PythonReader =
    "import csv, os, sys\n"
    "csv.field_size_limit(os.path.getsize(sys.argv[1]))\n"
    "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
    "    for row in csv.reader(f):\n"
    "        pass\n";

// The python3 that PATH finds.
std::string Python() {
  const char* path = std::getenv("PATH");
  for (std::string_view dirs = path != nullptr ? path : "/usr/bin"; !dirs.empty();) {
    const std::size_t colon = dirs.find(':');
    const fs::path candidate = fs::path(dirs.substr(0, colon)) / "python3";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    dirs.remove_prefix(colon == std::string_view::npos ? dirs.size() : colon + 1);
  }
  std::fprintf(stderr, "csv_memory: no python3 in PATH\n");
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const bool rows = bench::RowsWanted(argc, argv);
  const int repetitions = bench::Repetitions(argc, argv, 7);
  const fs::path dir = fs::temp_directory_path() / ("csv_memory." + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string header = "number,question,a,b,c,d,answer\r\n";
  const Input inputs[] = {
      {"16 MiB of empty rows", "", ",,,,,,\r\n", "", true, true},
      {"16 MiB of short refused rows", "", "x\r\n", "", true, false},
      {"16 MiB of rows each refused", "", "0,,,,,,\r\n", "", false, true},
      {"one row of 16 million commas", "1", ",", "\r\n", true, false},
      {"one quoted field of 16 MiB", "1,\"", "q", "\",a,b,c,d,A\r\n", true, true},
  };
  const std::string python = Python();
  const std::string script = (dir / "read.py").string();
  bench::WriteWhole(script, PythonReader);
  std::vector<bench::Row> timed;
  for (const Input& input : inputs) {
    // Written in pieces and let go before the program starts: a child's peak counts the pages of
    // the process it was forked from.
    const fs::path file = dir / "in.csv";
    {
      std::ofstream out(file, std::ios::binary);
      std::size_t size = header.size() + input.head.size() + input.tail.size();
      out << header << input.head;
      std::string block;
      while (block.size() < 65536) block += input.repeat;
      while (size + block.size() <= Bound) {
        out << block;
        size += block.size();
      }
      for (; size + input.repeat.size() <= Bound; size += input.repeat.size()) out << input.repeat;
      out << input.tail;
    }
    const auto import = [&] {
      return bench::RunHeadless(bench::BankeditUnderTest(), dir.string(), "/dev/null",
                                {"--import", file.string()}, {0, 1});
    };
    // Each import makes the bank anew, as the first did.
    const auto fresh = [&] { fs::remove(dir / "QUESTION.DAT"); };
    const std::string figure = std::string("--import of ") + input.name;
    if (input.peak) {
      fresh();
      const bench::ChildRun run = import();
      if (rows) {
        bench::Emit({"Peak resident memory of the worst CSV inputs", figure,
                     static_cast<double>(run.max_rss_kib), "the bound for any input", LimitKib,
                     "KiB"});
      } else {
        std::printf("%-45s %8ld KiB (bound %.0f KiB)\n", figure.c_str(), run.max_rss_kib, LimitKib);
      }
    }
    if (input.timed) {
      const auto [value, floor] = bench::TimeInTurns(
          repetitions, fresh, [&] { return import().micros; },
          [&] {
            return bench::RunHeadless(python.c_str(), dir.string(), "/dev/null",
                                      {script, file.string()})
                .micros;
          });
      timed.push_back(bench::TimedRow("CSV of 16 MiB: whole runs against python3's csv module",
                                      figure + " (" + std::to_string(repetitions) + " runs)",
                                      value.Scaled(1e-3), "python3 csv.reader of the same file",
                                      floor.Scaled(1e-3), "ms"));
    }
  }
  for (const bench::Row& row : timed) {
    if (rows) {
      bench::Emit(row);
    } else {
      std::printf("%-45s %8.1f ms (%.1f-%.1f)   python3 %8.1f ms (%.1f-%.1f)   %.2fx\n",
                  row.figure.c_str(), row.value, row.value_least, row.value_most,
                  row.reference_value, row.reference_least, row.reference_most,
                  row.value / row.reference_value);
    }
  }
  fs::remove_all(dir);
  return 0;
}
