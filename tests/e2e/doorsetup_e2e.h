// What the end-to-end tests of doorsetup share: the program started in a fresh directory
// (DoorsetupTest, with FaultySpec for file faults through the shim), the steps of its dialogue
// (ChooseType, WaitForQuestion, AnswerAll) and the bytes of the files it writes (BoardBytes,
// ConfigBytes). The expected screens are in doorsetup_screens.h; the generic waits come from
// bankedit_e2e.h.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/doorsetup_screens.h"

namespace testkit {

// board.txt as a type's keyword leaves it.
inline std::string BoardBytes(std::string_view keyword) {
  return std::string(keyword) + "\r\n";
}

// Trivia.cfg as nine answers leave it.
inline std::string ConfigBytes(const ConfigAnswers& answers) {
  std::string bytes;
  for (const std::string& answer : answers) bytes += answer + "\r\n";
  return bytes;
}

// Nine answers that each fit on their row.
inline const ConfigAnswers SampleAnswers = {"Night Owl BBS",
                                            "Ada",
                                            "Lovelace",
                                            "C:\\WC\\Callinfo.bbs",
                                            "C:\\B\\Color.SCR",
                                            "C:\\B\\Mono.BBS",
                                            "19200",
                                            "O",
                                            "10"};

class DoorsetupTest : public ::testing::Test {
 protected:
  ChildSpec Spec() const {
    ChildSpec child;
    child.argv = {DOORSETUP_PATH};
    child.cwd = dir_.str();
    return child;
  }

  // The same, with faults injected into the calls on `file` ("Trivia.cfg", "board.txt").
  ChildSpec FaultySpec(std::string_view file, std::initializer_list<Fault> faults) const {
    ChildSpec child = Spec();
    child.env["LD_PRELOAD"] = LibraryPath;
    child.env[FileVariable] = std::string(file);
    child.env[SettingVariable] = Setting(faults);
    child.env["ASAN_OPTIONS"] = ChildAsanOptions();
    return child;
  }

  bool Exists(std::string_view name) const { return std::filesystem::exists(dir_ / name); }
  // The names in the directory, to show that no new file was left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
};

// The first screen, then `answer` typed at it; waits for the configuration screen's first
// question.
inline testing::AssertionResult ChooseType(PtySession& s, std::string_view answer) {
  if (testing::AssertionResult first = WaitForScreen(s, BbsTypeScreen); !first) return first;
  s.Send(std::string(answer) + "\r");
  return WaitForScreen(s, ConfigScreen({}, 0));
}

// Question `i` (from 0) waits for its answer on the cursor's row, wherever earlier answers that
// ran onto more rows have moved it.
inline testing::AssertionResult WaitForQuestion(PtySession& s, std::size_t i) {
  const std::string_view prompt = ConfigQuestions[i].prompt;
  return s.WaitFor(
      [&](const PtySession& p) {
        const CursorState c = p.Cursor();
        return c.visible && c.col == static_cast<int>(prompt.size()) + 1 &&
               p.RowText(c.row).starts_with(prompt);
      },
      "question " + std::to_string(i + 1) + " waiting after \"" + std::string(prompt) + "\"");
}

// The first `count` answers typed one after another, each once its question waits.
inline testing::AssertionResult AnswerAll(PtySession& s, const ConfigAnswers& answers,
                                          std::size_t count = 9) {
  for (std::size_t i = 0; i < count; ++i) {
    if (testing::AssertionResult asked = WaitForQuestion(s, i); !asked) return asked;
    s.Send(answers[i] + "\r");
  }
  return testing::AssertionSuccess();
}

}  // namespace testkit
