// Prints the peak resident memory of `bankedit --import` on the worst inputs up to the CSV's size
// bound of 16 MiB (a sheet of empty rows, of short refused rows, one row of 16 million commas, one
// field of 16 MiB), against the 64 MiB any input must stay below. Not a test: the figures vary
// with the machine and the C library.
//
//   csv_memory [--rows]   (--rows: the figures as rows of bench/run's table)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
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
};

}  // namespace

int main(int argc, char** argv) {
  const bool rows = bench::RowsWanted(argc, argv);
  const fs::path dir = fs::temp_directory_path() / ("csv_memory." + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string header = "number,question,a,b,c,d,answer\r\n";
  const Input inputs[] = {
      {"16 MiB of empty rows", "", ",,,,,,\r\n", ""},
      {"16 MiB of short refused rows", "", "x\r\n", ""},
      {"one row of 16 million commas", "1", ",", "\r\n"},
      {"one quoted field of 16 MiB", "1,\"", "q", "\",a,b,c,d,A\r\n"},
  };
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
    fs::remove(dir / "QUESTION.DAT");
    const bench::ChildRun run = bench::RunHeadless(
        bench::BankeditUnderTest(), dir.string(), "/dev/null", {"--import", file.string()}, {0, 1});
    const std::string figure = std::string("--import of ") + input.name;
    if (rows) {
      bench::Emit({"Peak resident memory of the worst CSV inputs", figure,
                   static_cast<double>(run.max_rss_kib), "the bound for any input", LimitKib,
                   "KiB"});
    } else {
      std::printf("%-45s %8ld KiB (bound %.0f KiB)\n", figure.c_str(), run.max_rss_kib, LimitKib);
    }
  }
  fs::remove_all(dir);
  return 0;
}
