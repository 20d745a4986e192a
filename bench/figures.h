// What the benches share: the median of repeated timings and their spread, and the rows of the
// one benchmark table. Each bench prints its own detail when run alone; run with --rows it prints
// only its figures, one line per row (Emit), and bench/run pipes the rows of every bench listed
// there into bench_table, which prints them (PrintTable). A new figure is a call of Emit in some
// bench's --rows output; a new bench is one more name in bench/run's list.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bench {

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Repeated timings: their median, the least and the most.
struct Spread {
  double median = 0;
  double least = 0;
  double most = 0;

  Spread Scaled(double factor) const { return {median * factor, least * factor, most * factor}; }
};

inline Spread SpreadOf(const std::vector<double>& values) {
  return {Median(values), *std::min_element(values.begin(), values.end()),
          *std::max_element(values.begin(), values.end())};
}

// A figure beside its floor: what a different, minimal program reaches for the same work, or the
// same screen repainted in full, or a bound. Timed figures give the spread of their runs too.
struct Row {
  std::string section;  // rows of one section are printed together, under its name
  std::string figure;   // what was measured
  double value = 0;
  std::string reference;  // what it is set against: the floor
  double reference_value = 0;
  std::string unit;  // "bytes", "KiB", "ms", "us", "us/step"
  // The least and the most of the runs, both 0 when the figure is not timed.
  double value_least = 0, value_most = 0;
  double reference_least = 0, reference_most = 0;
};

// A timed figure and its timed floor.
inline Row TimedRow(std::string section, std::string figure, const Spread& value,
                    std::string reference, const Spread& floor, std::string unit) {
  return {std::move(section), std::move(figure), value.median, std::move(reference), floor.median,
          std::move(unit),    value.least,       value.most,   floor.least,          floor.most};
}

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
  std::printf("row\t%s\t%s\t%.6g\t%s\t%.6g\t%s\t%.6g\t%.6g\t%.6g\t%.6g\n", row.section.c_str(),
              row.figure.c_str(), row.value, row.reference.c_str(), row.reference_value,
              row.unit.c_str(), row.value_least, row.value_most, row.reference_least,
              row.reference_most);
  std::fflush(stdout);
}

// The row a line of Emit holds (also one without the spreads); none for any other line.
inline std::optional<Row> ParseRow(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.emplace_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if ((fields.size() != 7 && fields.size() != 11) || fields[0] != "row") return std::nullopt;
  auto number = [&fields](std::size_t i) {
    return i < fields.size() ? std::atof(fields[i].c_str()) : 0.0;
  };
  return Row{fields[1], fields[2], number(3), fields[4], number(5),
             fields[6], number(7), number(8), number(9), number(10)};
}

// Whole numbers for counts; otherwise three significant digits, at most two decimals.
inline std::string FormatNumber(double value, const std::string& unit) {
  char text[32];
  const bool count = unit == "bytes" || unit == "KiB";
  const int decimals = count || std::fabs(value) >= 100 ? 0 : std::fabs(value) >= 10 ? 1 : 2;
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

inline std::string FormatValue(double value, const std::string& unit) {
  return FormatNumber(value, unit) + " " + unit;
}

// The value with the spread of its runs, when it has one: "1.37 ms (1.30-1.52)".
inline std::string FormatSpread(double value, double least, double most, const std::string& unit) {
  std::string text = FormatValue(value, unit);
  if (least != 0 || most != 0) {
    text += " (" + FormatNumber(least, unit) + "\u2013" + FormatNumber(most, unit) + ")";
  }
  return text;
}

// A goal for the ratio of the rows whose section, figure and floor begin with these texts (an
// empty text matches every row).
struct Goal {
  std::string_view section;
  std::string_view figure;
  std::string_view reference;
  double most_ratio;

  bool Covers(const Row& row) const {
    return row.section.starts_with(section) && row.figure.starts_with(figure) &&
           row.reference.starts_with(reference);
  }
};

// The rows as one Markdown table, each section under a line of its own, in the order the rows
// came (a section seen again later is printed with its first rows). A row a goal covers says
// whether it is met.
inline void PrintTable(const std::vector<Row>& rows, std::FILE* out,
                       const std::vector<Goal>& goals = {}) {
  std::vector<std::string> sections;
  for (const Row& row : rows) {
    if (std::find(sections.begin(), sections.end(), row.section) == sections.end()) {
      sections.push_back(row.section);
    }
  }
  constexpr int Columns = 6;
  struct Line {
    std::string cells[Columns];
  };
  std::vector<Line> lines;
  lines.push_back(
      {{"figure", "value (least\u2013most)", "floor", "value (least\u2013most)", "ratio", "goal"}});
  for (const std::string& section : sections) {
    lines.push_back({{"**" + section + "**", "", "", "", "", ""}});
    for (const Row& row : rows) {
      if (row.section != section) continue;
      char ratio[32] = "";
      char goal[32] = "";
      if (row.reference_value != 0) {
        const double value = row.value / row.reference_value;
        std::snprintf(ratio, sizeof ratio, "%.2fx", value);
        const auto covering = std::find_if(goals.begin(), goals.end(),
                                           [&row](const Goal& g) { return g.Covers(row); });
        if (covering != goals.end()) {
          // Judged on the ratio as printed.
          const bool met = std::round(value * 100) <= std::round(covering->most_ratio * 100);
          std::snprintf(goal, sizeof goal, "\u2264 %.2fx %s", covering->most_ratio,
                        met ? "met" : "missed");
        }
      }
      lines.push_back(
          {{row.figure, FormatSpread(row.value, row.value_least, row.value_most, row.unit),
            row.reference,
            FormatSpread(row.reference_value, row.reference_least, row.reference_most, row.unit),
            ratio, goal}});
    }
  }
  // Widths in characters: the dash of a spread is one character of three bytes.
  auto width_of = [](const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
  };
  std::size_t width[Columns] = {};
  for (const Line& line : lines) {
    for (int c = 0; c < Columns; ++c) width[c] = std::max(width[c], width_of(line.cells[c]));
  }
  auto print = [&](const Line& line) {
    for (int c = 0; c < Columns; ++c) {
      const std::string& text = line.cells[c];
      const std::string pad(width[c] - width_of(text), ' ');
      // Numbers to the right, texts to the left.
      const bool number = c == 1 || c == 3 || c == 4;
      std::fprintf(out, "| %s%s%s ", number ? pad.c_str() : "", text.c_str(),
                   number ? "" : pad.c_str());
    }
    std::fprintf(out, "|\n");
  };
  print(lines.front());
  for (int c = 0; c < Columns; ++c) {
    const bool number = c == 1 || c == 3 || c == 4;
    std::fprintf(out, "|%s%s", std::string(width[c] + 1, '-').c_str(), number ? ":" : "-");
  }
  std::fprintf(out, "|\n");
  for (std::size_t i = 1; i < lines.size(); ++i) print(lines[i]);
}

}  // namespace bench
