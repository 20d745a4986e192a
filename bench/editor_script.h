// The question editor's session that editor_budget and least_bytes measure: a small list in use
// in QUESTION.DAT (eight questions, then blank slots up to 501) and the lines typed into it, from
// the start menu through the viewer and the field editor's passes back to the menu.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bankedit/questions/question_record.h"
#include "bankedit/screens/editor.h"
#include "bench/measuring_host.h"
#include "common/file_system.h"

namespace bench {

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

inline void WriteFixture(const std::filesystem::path& path) {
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

// The keys of the script, each line ended by Enter, and where each line's Enter is among them:
// the step that Enter leads to is the one after it (MeasuringHost closes a step at each key).
struct ScriptKeys {
  std::string keys;
  std::vector<std::size_t> enter;
};

inline ScriptKeys KeysOfScript() {
  ScriptKeys out;
  for (const Line& line : Script) {
    out.keys += line.typed;
    out.keys += '\r';
    out.enter.push_back(out.keys.size() - 1);
  }
  return out;
}

// Runs the editor on `host` in a scratch directory holding the list; the session's status.
inline int RunEditorScript(MeasuringHost& host) {
  char dir_template[] = "/tmp/editor_script.XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) std::abort();
  const std::filesystem::path dir = dir_template;
  WriteFixture(dir / bankedit::QuestionFileName);
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const int status = bankedit::RunEditor(host, common::PosixFileSystem());
  std::filesystem::current_path(was);
  std::filesystem::remove_all(dir);
  return status;
}

}  // namespace bench
