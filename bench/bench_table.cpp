// Prints the benchmark table from the rows the benches give with --rows, read on standard input
// (bench/run pipes them in): each figure, its floor and their ratio, timed ones with the least
// and the most of their runs. Lines that are no row are passed on to standard error, so that a
// bench's complaint is still seen.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "bench/figures.h"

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
  bench::PrintTable(rows, stdout);
  return 0;
}
