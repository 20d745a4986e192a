#include "tests/tools/screenshot_scenes.h"

#include <stdexcept>
#include <vector>

#include "tests/e2e/doorsetup_e2e.h"
#include "tests/support/svg_screen.h"

namespace testkit {
namespace {

const std::string FirstQuestion =
    Filled(1, {"WHAT IS THE CAPITAL OF FRANCE?", "LONDON", "PARIS", "ROME", "MADRID", "B"});
const std::string SecondQuestion =
    Filled(2, {"HOW MANY LEGS DOES A SPIDER HAVE?", "SIX", "EIGHT", "TEN", "TWELVE", "B"});

// The adder with `answered` given after their prompts and `typed` echoed at the next one.
ExpectedScreen AdderTyping(const std::vector<std::string>& answered, std::string_view typed) {
  ExpectedScreen screen;
  for (std::size_t i = 0; i <= answered.size(); ++i) {
    const std::string answer = i < answered.size() ? answered[i] : "";
    screen.rows.push_back(
        {3 + static_cast<int>(i), dos::BrightWhite, std::string(FieldPrompts[i]) + answer});
  }
  screen.cursor_row = 3 + static_cast<int>(answered.size());
  screen.cursor_col = static_cast<int>(FieldPrompts[answered.size()].size()) + 1;
  screen.waits_for_line = true;
  return Typing(screen, typed);
}

std::string Keys(const std::vector<std::string>& answers) {
  std::string keys;
  for (const std::string& answer : answers) keys += answer + "\r";
  return keys;
}

testing::AssertionResult StartMenu(PtySession& s) {
  return WaitForStartMenu(s);
}

testing::AssertionResult EditorMenu(PtySession& s) {
  return OpenEditorMenu(s);
}

testing::AssertionResult ViewedFirstQuestion(PtySession& s) {
  if (testing::AssertionResult menu = OpenEditorMenu(s); !menu) return menu;
  s.Send("1\r");
  if (testing::AssertionResult prompt = WaitForScreen(s, ViewerPromptScreen); !prompt) {
    return prompt;
  }
  s.Send("1\r");
  return WaitForScreen(s, ViewedQuestion("1", FirstQuestion));
}

const std::vector<std::string> AdderAnswers = {"WHICH PLANET IS KNOWN AS THE RED PLANET?", "VENUS",
                                               "MARS"};
constexpr std::string_view AdderTyped = "JUPI";

testing::AssertionResult AdderMidQuestion(PtySession& s) {
  if (testing::AssertionResult menu = OpenEditorMenu(s); !menu) return menu;
  s.Send("3\r" + Keys(AdderAnswers) + std::string(AdderTyped));
  return WaitForScreen(s, AdderTyping(AdderAnswers, AdderTyped));
}

testing::AssertionResult BbsType(PtySession& s) {
  return WaitForScreen(s, BbsTypeScreen);
}

// Eight of the nine answers given, the last question waiting.
constexpr std::size_t ConfigAnswered = 8;

testing::AssertionResult ConfigQuestionsAsked(PtySession& s) {
  if (testing::AssertionResult config = ChooseType(s, "1"); !config) return config;
  if (testing::AssertionResult answered = AnswerAll(s, SampleAnswers, ConfigAnswered); !answered) {
    return answered;
  }
  return WaitForScreen(s, ConfigScreen(SampleAnswers, ConfigAnswered));
}

constexpr Scene SceneTable[] = {
    {"bankedit-start-menu", "bankedit's start menu", Program::Bankedit, &StartMenu},
    {"bankedit-editor-menu", "the question editor's menu", Program::Bankedit, &EditorMenu},
    {"bankedit-viewer", "question 1 in the viewer", Program::Bankedit, &ViewedFirstQuestion},
    {"bankedit-adder", "the adder half-way through a new question", Program::Bankedit,
     &AdderMidQuestion},
    {"doorsetup-bbs-type", "doorsetup's BBS type screen", Program::Doorsetup, &BbsType},
    {"doorsetup-config", "doorsetup's configuration questions", Program::Doorsetup,
     &ConfigQuestionsAsked},
};

}  // namespace

std::span<const Scene> Scenes() {
  return SceneTable;
}

std::string SceneQuestionFile() {
  return FirstQuestion + SecondQuestion + BlankRecord(3) + BlankRecord(4);
}

std::string Shoot(const Scene& scene) {
  TempDir dir;
  ChildSpec child;
  child.cwd = dir.str();
  if (scene.program == Program::Bankedit) {
    child.argv = {BANKEDIT_PATH};
    dir.Write("QUESTION.DAT", SceneQuestionFile());
  } else {
    child.argv = {DOORSETUP_PATH};
  }
  PtySession s(child);
  if (testing::AssertionResult reached = scene.reach(s); !reached) {
    throw std::runtime_error(std::string(scene.name) + ": " + reached.message() + "\n" +
                             s.ScreenDump());
  }
  return ScreenSvg(s.terminal());
}

}  // namespace testkit
