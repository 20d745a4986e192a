// Prints what the terminal receives for six steps of bankedit against the fewest bytes that
// could make the same change (least_bytes.h: a terminal of its own that follows the bytes sent so
// far, and a search over moves, SGRs, erases and one scroll, apart from the renderer): the start
// menu's first draw, a typed character, a refused answer that scrolls the window, a question
// shown in the viewer, the field editor's repeat pass and the editor menu drawn over a shown
// question. The target: at most 1.05 times the least. The least bytes are replayed on libvterm,
// fed first with what the steps before sent, and so are the bytes sent: both must show the
// screen the step left (cells, colours, the cursor). Runs the real screens and renderer
// in-process at 80x25 on a terminal with background colour erase; no terminal needed.
//
//   least_bytes [--rows]      (--rows: the figures for the benchmark table)
#include "bench/least_bytes.h"

#include <cstdio>
#include <string>
#include <vector>

#include "bankedit/screens/editor.h"
#include "bench/editor_script.h"
#include "bench/figures.h"
#include "bench/measuring_host.h"
#include "common/file_system.h"
#include "tests/support/screen_oracle.h"
#include "tests/support/vterm_screen.h"

namespace {

constexpr double Target = 1.05;

struct Scene {
  std::string name;
  std::size_t sent = 0;
  std::size_t least = 0;
  bool shows = false;    // the bytes sent make the terminal show the step's screen
  bool replays = false;  // and so do the least bytes, replayed in their place
};

// Whether a terminal fed with the bytes of the steps before, then `bytes`, shows `screen` (cells,
// colours, the cursor and the blank under it).
bool Shows(const std::vector<std::string>& before, const std::string& bytes,
           const terminal::CellScreen& screen) {
  testkit::VtermScreen term(terminal::Rows, terminal::Cols);
  for (const std::string& sent : before) term.Feed(sent);
  term.Feed(bytes);
  return testkit::CompareView(screen, term, 0).empty();
}

// Step `step` of a measured run: what it sent against the least from what the steps before drew.
Scene Measure(const std::string& name, const bench::MeasuringHost& host, std::size_t step) {
  const std::vector<std::string> before(host.sent().begin(), host.sent().begin() + step);
  bench::TerminalPicture picture;
  for (const std::string& sent : before) picture.Feed(sent);
  const terminal::CellScreen& after = host.screens()[step];
  const std::string least = bench::LeastBytes(picture, after);
  Scene scene;
  scene.name = name;
  scene.sent = host.sent()[step].size();
  scene.least = least.size();
  scene.shows = Shows(before, host.sent()[step], after);
  scene.replays = Shows(before, least, after);
  return scene;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Scene> scenes;
  {
    bench::MeasuringHost host("1x\r3\r");
    bankedit::RunEditor(host, common::PosixFileSystem());
    scenes.push_back(Measure("start menu, first draw", host, 0));
    scenes.push_back(Measure("a typed character", host, 1));
  }
  {
    // As in scroll_budget: the eighth refusal at the window's bottom, four key waits each.
    constexpr int Refusals = 8;
    bench::MeasuringHost host(bench::Repeat("3,4\r", Refusals));
    bankedit::RunEditor(host, common::PosixFileSystem());
    scenes.push_back(Measure("a refused answer scrolling the window", host, 4 * Refusals));
  }
  {
    const bench::ScriptKeys script = bench::KeysOfScript();
    bench::MeasuringHost host(script.keys);
    if (bench::RunEditorScript(host) != 0) {
      std::fprintf(stderr, "least_bytes: the editor session failed\n");
      return 1;
    }
    struct Named {
      const char* line;  // the script line whose Enter leads to the step
      const char* name;
    };
    const Named named[] = {
        {"question shown in view mode", "a question shown in the viewer"},
        {"Y pass", "the field editor's repeat pass"},
        {"menu drawn over a shown question", "the editor menu after a shown question"},
    };
    for (const Named& n : named) {
      for (std::size_t i = 0; i < std::size(bench::Script); ++i) {
        const char* line = bench::Script[i].name;
        if (line != nullptr && std::string(line) == n.line) {
          scenes.push_back(Measure(n.name, host, script.enter[i] + 1));
        }
      }
    }
  }

  bool within = true;
  for (const Scene& s : scenes) {
    within = within && s.shows && s.replays && s.sent <= Target * static_cast<double>(s.least);
  }
  if (bench::RowsWanted(argc, argv)) {
    for (const Scene& s : scenes) {
      bench::Emit({"Bytes against the least possible (bce terminal)", s.name,
                   static_cast<double>(s.sent), "the least bytes for the same change, replayed",
                   static_cast<double>(s.least), "bytes"});
    }
    return within ? 0 : 1;
  }
  std::printf("%-40s %6s %6s %6s %6s %8s\n", "step", "sent", "least", "ratio", "shows", "replays");
  for (const Scene& s : scenes) {
    std::printf("%-40s %6zu %6zu %5.2fx %6s %8s\n", s.name.c_str(), s.sent, s.least,
                static_cast<double>(s.sent) / static_cast<double>(s.least), s.shows ? "yes" : "NO",
                s.replays ? "yes" : "NO");
  }
  std::printf(
      "(least: the fewest bytes the search finds for the same change; shows: the bytes sent make\n"
      " a terminal (libvterm) show the step's screen; replays: so do the least bytes)\n");
  std::printf("%s\n", within ? "all within 1.05 times the least" : "OVER 1.05 TIMES THE LEAST");
  return within ? 0 : 1;
}
