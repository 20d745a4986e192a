// What the benches share: the median of repeated timings, and the rows of the one benchmark
// table. Each bench prints its own detail when run alone; run with --rows it prints only its
// figures, one line per row (Emit), and bench/run pipes the rows of every bench listed there into
// bench_table, which prints them (PrintTable). A new figure is a call of Emit in some bench's
// --rows output; a new bench is one more name in bench/run's list.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A figure beside its reference: what the same work costs done the least way, or on the same
// screen repainted in full.
struct Row {
  std::string section;  // rows of one section are printed together, under its name
  std::string figure;   // what was measured
  double value = 0;
  std::string reference;  // what it is set against
  double reference_value = 0;
  std::string unit;  // "bytes", "KiB", "ms", "us", "us/step"
};

inline bool RowsWanted(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--rows") return true;
  }
  return false;
}

// The bench's first argument that is a number (its repetitions), or `fallback`.
inline int Repetitions(int argc, char** argv, int fallback) {
  for (int i = 1; i < argc; ++i) {
    if (const int n = std::atoi(argv[i]); n > 0) return n;
  }
  return fallback;
}

// One row as a line of tab-separated fields; the texts hold no tabs.
inline void Emit(const Row& row) {
  std::printf("row\t%s\t%s\t%.6g\t%s\t%.6g\t%s\n", row.section.c_str(), row.figure.c_str(),
              row.value, row.reference.c_str(), row.reference_value, row.unit.c_str());
  std::fflush(stdout);
}

// The row a line of Emit holds; none for any other line.
inline std::optional<Row> ParseRow(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.emplace_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (fields.size() != 7 || fields[0] != "row") return std::nullopt;
  return Row{
      fields[1], fields[2], std::atof(fields[3].c_str()), fields[4], std::atof(fields[5].c_str()),
      fields[6]};
}

// Whole numbers for counts; otherwise three significant digits, at most two decimals.
inline std::string FormatValue(double value, const std::string& unit) {
  char text[32];
  const bool count = unit == "bytes" || unit == "KiB";
  const int decimals = count || std::fabs(value) >= 100 ? 0 : std::fabs(value) >= 10 ? 1 : 2;
  std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit.c_str());
  return text;
}

// The rows as one Markdown table, each section under a line of its own, in the order the rows
// came (a section seen again later is printed with its first rows).
inline void PrintTable(const std::vector<Row>& rows, std::FILE* out) {
  std::vector<std::string> sections;
  for (const Row& row : rows) {
    if (std::find(sections.begin(), sections.end(), row.section) == sections.end()) {
      sections.push_back(row.section);
    }
  }
  struct Line {
    std::string cells[5];
  };
  std::vector<Line> lines;
  lines.push_back({{"figure", "value", "reference", "value", "ratio"}});
  for (const std::string& section : sections) {
    lines.push_back({{"**" + section + "**", "", "", "", ""}});
    for (const Row& row : rows) {
      if (row.section != section) continue;
      char ratio[32] = "";
      if (row.reference_value != 0) {
        std::snprintf(ratio, sizeof ratio, "%.2fx", row.value / row.reference_value);
      }
      lines.push_back({{row.figure, FormatValue(row.value, row.unit), row.reference,
                        FormatValue(row.reference_value, row.unit), ratio}});
    }
  }
  std::size_t width[5] = {};
  for (const Line& line : lines) {
    for (int c = 0; c < 5; ++c) width[c] = std::max(width[c], line.cells[c].size());
  }
  auto print = [&](const Line& line) {
    for (int c = 0; c < 5; ++c) {
      const int w = static_cast<int>(width[c]);
      // Numbers to the right, texts to the left.
      std::fprintf(out, c == 1 || c == 3 || c == 4 ? "| %*s " : "| %-*s ", w,
                   line.cells[c].c_str());
    }
    std::fprintf(out, "|\n");
  };
  print(lines.front());
  for (int c = 0; c < 5; ++c) {
    const bool number = c == 1 || c == 3 || c == 4;
    std::fprintf(out, "|%s%s", std::string(width[c] + 1, '-').c_str(), number ? ":" : "-");
  }
  std::fprintf(out, "|\n");
  for (std::size_t i = 1; i < lines.size(); ++i) print(lines[i]);
}

}  // namespace bench
