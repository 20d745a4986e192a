// Prints what the terminal receives for the editing keys on a 200-character line (three rows at
// a prompt): a key that only moves the editing position (the cursor move alone), a key that
// changes the text (the cells from the position to the old end of the line) and a character
// inserted in the middle (the moved cells plus at most 16 bytes). Runs the real console and
// renderer in-process against a scripted keyboard; no terminal needed.
#include <cstdio>
#include <string>
#include <vector>

#include "bankedit/console/editor_console.h"
#include "bench/measuring_host.h"

namespace {

constexpr std::size_t LineLength = 200;
constexpr std::size_t Allowance = 16;

struct Measured {
  const char* name;
  std::size_t key;    // which key of the script, 1-based
  std::size_t cells;  // the cells it has to draw
};

}  // namespace

int main() {
  std::string line;
  while (line.size() < LineLength) line += "abcd ";
  std::string keys = line;
  keys += "\x0b";               // Ctrl-K: Home
  keys += "\x06";               // Ctrl-F: to the next word, position 5
  keys += std::string(95, 28);  // Ctrl-\: Right, to position 100
  keys += "\x08";               // Backspace: position 99, the rest moves left
  keys += "\x12";               // Ctrl-R: insert mode on
  keys += "X";                  // inserted at 99, the rest moves right
  keys += "\x05";               // Ctrl-E: deletes from 100 to the end
  keys += "\r";
  const std::size_t typed = line.size();
  const Measured rows[] = {
      {"Home (Ctrl-K), a move", typed + 1, 0},
      {"Ctrl-F, a move", typed + 2, 0},
      {"Right (Ctrl-\\), a move", typed + 50, 0},
      {"Backspace at 100 (cells 99 to the old end)", typed + 98, LineLength - 99},
      {"insert in the middle (cells moved right)", typed + 100, LineLength - 99},
      {"Ctrl-E at 100 (cells 100 to the old end)", typed + 101, LineLength - 100},
  };

  bench::MeasuringHost host(keys);
  bankedit::EditorConsole console(host);
  console.ClearScreen();
  const std::string taken = console.InputText("> ", false);
  const std::vector<std::string>& sent = host.sent();

  std::printf("%-46s %6s %6s %6s\n", "key", "bytes", "cells", "budget");
  bool within = taken.size() == 100;
  for (const Measured& row : rows) {
    const std::size_t bytes = sent.at(row.key).size();
    const std::size_t budget = row.cells + Allowance;
    within = within && bytes <= budget;
    std::printf("%-46s %6zu %6zu %6zu\n", row.name, bytes, row.cells, budget);
  }
  std::printf("%s\n", within ? "all within budget" : "OVER BUDGET");
  return within ? 0 : 1;
}
