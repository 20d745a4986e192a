// Prints what the terminal receives for the start menu: the first draw, one typed character,
// Enter with a redraw after a refused answer, and the closing bytes. Runs the real screens and
// renderer in-process against a scripted keyboard; no terminal needed.
//
//   output_budget [--rows]      (--rows: the figures for the benchmark table)
#include <cstdio>
#include <string>
#include <vector>

#include "bankedit/screens/editor.h"
#include "bench/figures.h"
#include "bench/measuring_host.h"
#include "common/file_system.h"

int main(int argc, char** argv) {
  // "x" is refused by the start menu, which is drawn again; then "3" ends the program.
  bench::MeasuringHost host("1x\r3\r");
  bankedit::RunEditor(host, common::PosixFileSystem());
  const std::size_t finish = host.Finish();
  const std::vector<std::string>& sent = host.sent();
  if (bench::RowsWanted(argc, argv)) {
    const char* section = "Bytes to the terminal";
    const char* repaint = "full repaint of that screen";
    bench::Emit({section, "start menu, first draw", static_cast<double>(sent[0].size()), repaint,
                 static_cast<double>(host.repaints()[0]), "bytes"});
    bench::Emit({section, "a typed character", static_cast<double>(sent[1].size()), repaint,
                 static_cast<double>(host.repaints()[1]), "bytes"});
    return 0;
  }
  const char* steps[] = {"first draw of the start menu",
                         "typing one character (\"1\")",
                         "typing a second character (\"x\")",
                         "Enter, start menu drawn again",
                         "typing \"3\"",
                         "Enter, end of the run"};
  std::printf("%-40s %8s\n", "step", "bytes");
  for (std::size_t i = 0; i < sent.size() && i < std::size(steps); ++i) {
    std::printf("%-40s %8zu\n", steps[i], sent[i].size());
  }
  std::printf("%-40s %8zu\n", "closing (reset, cursor, modes)", finish);
  return 0;
}
