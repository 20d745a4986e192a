// Prints what the terminal receives for the question editor's screens: a question shown in view
// mode, the field editor's "Y" pass (the screen cleared and the question shown again with one
// field changed) and the editor menu drawn over a shown question. Each step is set against a
// full repaint of the same screen and against the cells that really changed. Runs the real
// screens and renderer in-process on a small QUESTION.DAT in a scratch directory.
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/editor_script.h"
#include "bench/figures.h"
#include "bench/measuring_host.h"
#include "common/cp437.h"

namespace {

// Blanks show only their background (the renderer treats them so too).
bool LooksSame(const terminal::Cell& a, const terminal::Cell& b) {
  const bool a_blank = common::Cp437Glyph(a.code) == U' ';
  const bool b_blank = common::Cp437Glyph(b.code) == U' ';
  if (a_blank || b_blank) return a_blank && b_blank && (a.attr.bg & 7) == (b.attr.bg & 7);
  return a.code == b.code && (a.attr.fg & 15) == (b.attr.fg & 15) &&
         (a.attr.bg & 7) == (b.attr.bg & 7) && a.attr.blink == b.attr.blink;
}

struct Change {
  std::size_t cells = 0;
  std::size_t bytes = 0;  // the UTF-8 bytes of their new glyphs
};

Change Changed(const terminal::CellScreen& before, const terminal::CellScreen& after) {
  Change change;
  for (int r = 0; r < terminal::Rows; ++r) {
    for (int c = 0; c < terminal::Cols; ++c) {
      if (LooksSame(before.at(r, c), after.at(r, c))) continue;
      std::string glyph;
      common::AppendUtf8(glyph, common::Cp437Glyph(after.at(r, c).code));
      ++change.cells;
      change.bytes += glyph.size();
    }
  }
  return change;
}

// The bytes of a step, escape as \e and other control bytes in hex.
void ShowBytes(const char* name, const std::string& bytes) {
  std::printf("%s:\n  ", name);
  for (const char ch : bytes) {
    if (ch == '\x1b') {
      std::printf("\\e");
    } else if (static_cast<unsigned char>(ch) < 0x20) {
      std::printf("\\x%02x", static_cast<unsigned char>(ch));
    } else {
      std::putchar(ch);
    }
  }
  std::printf("\n");
}

}  // namespace

//   editor_budget [--show | --rows]   (--show: the bytes of each step too; --rows: the figures
//                                      for the benchmark table)
int main(int argc, char** argv) {
  const bool show = argc > 1 && std::string_view(argv[1]) == "--show";
  const bool rows_only = bench::RowsWanted(argc, argv);
  const bench::ScriptKeys script = bench::KeysOfScript();
  std::vector<std::pair<std::size_t, const char*>> named;  // key index of the Enter, name
  std::vector<std::pair<std::size_t, const char*>> tabled;
  for (std::size_t i = 0; i < std::size(bench::Script); ++i) {
    const bench::Line& line = bench::Script[i];
    if (line.name != nullptr) named.emplace_back(script.enter[i], line.name);
    if (line.table_name != nullptr) tabled.emplace_back(script.enter[i], line.table_name);
  }
  bench::MeasuringHost host(script.keys);
  const int status = bench::RunEditorScript(host);
  if (status != 0) {
    std::fprintf(stderr, "editor_budget: the session ended with status %d\n", status);
    return 1;
  }
  if (rows_only) {
    for (const auto& [key, name] : tabled) {
      bench::Emit({"Bytes to the terminal", name, static_cast<double>(host.sent()[key + 1].size()),
                   "full repaint of that screen", static_cast<double>(host.repaints()[key + 1]),
                   "bytes"});
    }
    return 0;
  }

  std::printf("%-34s %6s %8s %8s %8s %7s\n", "Enter, then", "sent", "repaint", "changed", "bytes",
              "ratio");
  for (const auto& [key, name] : named) {
    // Key `key` is taken at the close of step `key`; what it leads to is step key + 1.
    const std::size_t sent = host.sent()[key + 1].size();
    const Change change = Changed(host.screens()[key], host.screens()[key + 1]);
    std::printf("%-34s %6zu %8zu %8zu %8zu %6.2fx\n", name, sent, host.repaints()[key + 1],
                change.cells, change.bytes,
                change.bytes == 0 ? 0.0 : static_cast<double>(sent) / change.bytes);
  }
  std::printf(
      "(sent: bytes to the terminal; repaint: a full repaint of the same screen;\n"
      " changed: cells that differ from the screen before, and their glyph bytes;\n"
      " ratio: sent against those bytes)\n");
  if (show) {
    for (const auto& [key, name] : named) ShowBytes(name, host.sent()[key + 1]);
  }
  return 0;
}
