// Prints what the terminal receives for the question editor's screens: a question shown in view
// mode, the field editor's "Y" pass (the screen cleared and the question shown again with one
// field changed) and the editor menu drawn over a shown question. Each step is set against a
// full repaint of the same screen and against the cells that really changed. Runs the real
// screens and renderer in-process on a small QUESTION.DAT in a scratch directory.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bankedit/questions/question_record.h"
#include "bankedit/screens/editor.h"
#include "bench/figures.h"
#include "bench/measuring_host.h"
#include "common/cp437.h"
#include "common/file_system.h"

namespace {

struct Question {
  const char* text;
  const char* a;
  const char* b;
  const char* c;
  const char* d;
  const char* answer;
};

// The first records of a list in use; the rest of the 501 are blank slots.
constexpr Question Questions[] = {
    {"WHAT IS THE LARGEST OCEAN ON EARTH?", "ATLANTIC", "INDIAN", "ARCTIC", "PACIFIC", "D"},
    {"HOW MANY SIDES HAS A HEXAGON?", "FIVE", "SIX", "SEVEN", "EIGHT", "B"},
    {"WHO WROTE HAMLET?", "MARLOWE", "JONSON", "SHAKESPEARE", "BACON", "C"},
    {"WHAT IS THE CHEMICAL SYMBOL FOR GOLD?", "AU", "AG", "GD", "GO", "A"},
    {"WHICH BIRD CANNOT FLY?", "EAGLE", "OSTRICH", "SPARROW", "SWALLOW", "B"},
    {"HOW MANY MINUTES ARE IN A DAY?", "1440", "1200", "3600", "2400", "A"},
    {"WHICH PLANET IS KNOWN AS THE RED PLANET?", "MARS", "VENUS", "JUPITER", "SATURN", "A"},
    {"WHAT IS THE CAPITAL OF AUSTRALIA?", "SYDNEY", "CANBERRA", "MELBOURNE", "PERTH", "B"},
};

void WriteFixture(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  for (int n = 1; n <= bankedit::BlankListSize; ++n) {
    bankedit::QuestionRecord record;
    record.SetQuestionNo(static_cast<std::int16_t>(n));
    const Question blank{"", "", "", "", "", ""};
    const Question& q = n <= static_cast<int>(std::size(Questions)) ? Questions[n - 1] : blank;
    record.StoreField(bankedit::Field::QuestionText, q.text);
    record.StoreField(bankedit::Field::ChoiceA, q.a);
    record.StoreField(bankedit::Field::ChoiceB, q.b);
    record.StoreField(bankedit::Field::ChoiceC, q.c);
    record.StoreField(bankedit::Field::ChoiceD, q.d);
    record.StoreField(bankedit::Field::CorrectAnswer, q.answer);
    out.write(reinterpret_cast<const char*>(record.bytes().data()), bankedit::RecordSize);
  }
  if (!out) std::abort();
}

// The typed lines of the session; a named line's Enter closes a step that is printed.
struct Line {
  const char* typed;
  const char* name;
  const char* table_name = nullptr;  // its row in the benchmark table (none: not there)
};
constexpr Line Script[] = {
    {"1", nullptr},  // start menu: the editor
    {"", nullptr},   // the greeting
    {"1", nullptr},  // view
    {"7", "question shown in view mode"},
    {"", nullptr},
    {"0", "menu after the viewer's prompt"},
    {"2", nullptr},  // edit
    {"7", "question shown in edit mode"},
    {"1", nullptr},
    {"WHICH PLANET IS CALLED THE RED ONE?", nullptr},
    {"Y", "first Y pass (two rows higher)"},
    {"2", nullptr},
    {"THE PLANET MARS", nullptr},
    {"Y", "Y pass", "the field editor's repeat pass"},
    {"6", nullptr},
    {"B", nullptr},
    {"Y", "Y pass, one letter changed"},
    {"", nullptr},  // no field: written back unchanged
    {"N", "menu drawn over a shown question", "the editor menu after a shown question"},
    {"4", nullptr},
};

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
  char dir_template[] = "/tmp/editor_budget.XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 1;
  const std::filesystem::path dir = dir_template;
  WriteFixture(dir / bankedit::QuestionFileName);
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir);

  std::string keys;
  std::vector<std::pair<std::size_t, const char*>> named;  // key index of the Enter, name
  std::vector<std::pair<std::size_t, const char*>> tabled;
  for (const Line& line : Script) {
    keys += line.typed;
    keys += '\r';
    if (line.name != nullptr) named.emplace_back(keys.size() - 1, line.name);
    if (line.table_name != nullptr) tabled.emplace_back(keys.size() - 1, line.table_name);
  }
  bench::MeasuringHost host(keys);
  const int status = bankedit::RunEditor(host, common::PosixFileSystem());
  std::filesystem::current_path(was);
  std::filesystem::remove_all(dir);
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
