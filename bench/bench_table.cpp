// Prints the benchmark table from the rows the benches give with --rows, read on standard input
// (bench/run pipes them in): each figure, its floor and their ratio, timed ones with the least
// and the most of their runs. Lines that are no row are passed on to standard error, so that a
// bench's complaint is still seen. The goals set for the figures are here, one place for all of
// them; a goal that no row matches is reported, so that a renamed figure does not lose its goal
// unseen.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "bench/figures.h"

namespace {

const std::vector<bench::Goal> Goals = {
    {"Bytes against the least possible", "", "", 1.05},
    {"Processor time per typed key", "bankedit", "an ncurses program", 1.10},
    {"Processor time per typed key", "bytes to the terminal per typed key", "", 1.05},
    {"File work", "list maker", "", 2},
    {"File work", "headless fill", "", 3},
    {"File work", "--export", "", 2},
    {"File work", "--import", "", 2},
    {"File work", "--replace", "", 2},
    {"File work", "--check", "", 2},
    {"CSV of 16 MiB", "", "python3", 0.25},
};
}  // namespace

int main() {
  std::vector<bench::Row> rows;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (std::optional<bench::Row> row = bench::ParseRow(line)) {
      rows.push_back(*row);
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  }
  if (rows.empty()) {
    std::fprintf(stderr, "bench_table: no figures\n");
    return 1;
  }
  for (const bench::Goal& goal : Goals) {
    if (std::none_of(rows.begin(), rows.end(), [&goal](const auto& r) { return goal.Covers(r); })) {
      std::fprintf(stderr, "bench_table: no figure for the goal %.*s / %.*s\n",
                   static_cast<int>(goal.section.size()), goal.section.data(),
                   static_cast<int>(goal.figure.size()), goal.figure.data());
    }
  }
  bench::PrintTable(rows, stdout, Goals);
  return 0;
}
