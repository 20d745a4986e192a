#include "tests/support/prompt_tour.h"

#include <filesystem>
#include <stdexcept>

#include "tests/e2e/doorsetup_e2e.h"
#include "tests/support/bankedit_screens.h"
#include "tests/support/doorsetup_screens.h"

namespace testkit {
namespace {

// What the adder's six prompts are answered with on the way to its Y/N question.
const std::vector<std::string> AdderAnswers = {"Q1", "A1", "B1", "C1", "D1", "A"};

// The nine setup questions by the names their stops carry.
constexpr const char* SetupQuestionNames[] = {
    "SetupBbsName",      "SetupFirstName", "SetupLastName",  "SetupDropFile", "SetupColourBulletin",
    "SetupMonoBulletin", "SetupBaudRate",  "SetupPlayLimit", "SetupTurns",
};

// The six field prompts' stops of the field editor and of the adder.
constexpr const char* FieldNames[] = {"Question", "A", "B", "C", "D", "Answer"};

TourReached Screen(ExpectedScreen screen) {
  TourReached r;
  r.screen = std::move(screen);
  return r;
}
TourReached Prompt(std::string_view prompt) {
  TourReached r;
  r.prompt = prompt;
  return r;
}
TourReached Text(std::string_view text) {
  TourReached r;
  r.text = text;
  return r;
}

std::vector<TourStop> BankeditStops() {
  using enum TourFiles;
  constexpr auto B = TourProgram::Bankedit;
  std::vector<TourStop> stops = {
      {"StartMenu", B, FewRecords, "", "", Screen(StartMenuScreen)},
      {"BreakKeyWait", B, FewRecords, "StartMenu", "\x03", Text(HitAnyKey), true},
      {"ListMakerWarning", B, FewRecords, "StartMenu", "2\r", Screen(ListMakerWarning)},
      {"ListMakerFatalReport", B, QuestionFileDir, "ListMakerWarning", "y\r", Text(HitAnyKey),
       true},
      {"EditorIntro", B, FewRecords, "StartMenu", "1\r", Screen(EditorIntroScreen)},
      {"EditorMenu", B, FewRecords, "EditorIntro", "\r", Screen(EditorMenuScreen)},
      {"ViewerNumber", B, FewRecords, "EditorMenu", "1\r", Screen(ViewerPromptScreen)},
      {"ViewerContinue", B, FewRecords, "ViewerNumber", "1\r",
       Screen(ViewedQuestion("1", Numbered(1)))},
      {"EditNumber", B, FewRecords, "EditorMenu", "2\r", Screen(ViewerPromptScreen)},
      {"EditWhichField", B, FewRecords, "EditNumber", "1\r",
       Screen(ViewedQuestion("1", Numbered(1), true))},
  };
  for (int i = 0; i < 6; ++i) {
    stops.push_back({std::string("Edit") + FieldNames[i], B, FewRecords, "EditWhichField",
                     std::to_string(i + 1) + "\r", Prompt(FieldPrompts[i])});
  }
  stops.push_back(
      {"EditMore", B, FewRecords, "EditQuestion", "NEW TEXT\r", Prompt(EditMorePrompt)});
  for (int i = 0; i < 6; ++i) {
    const bool first = i == 0;
    stops.push_back({std::string("Add") + FieldNames[i], B, FewRecords,
                     first ? "EditorMenu" : std::string("Add") + FieldNames[i - 1],
                     first ? "3\r" : AdderAnswers[i - 1] + "\r", Prompt(FieldPrompts[i])});
  }
  stops.push_back({"AddAnother", B, FewRecords, "AddAnswer", AdderAnswers[5] + "\r",
                   Screen(AddedQuestion(AdderAnswers))});
  stops.push_back({"ListFull", B, FullList, "EditorMenu", "3\r", Screen(ListFullScreen)});
  return stops;
}

std::vector<TourStop> DoorsetupStops() {
  constexpr auto D = TourProgram::Doorsetup;
  constexpr auto F = TourFiles::OldSetupFiles;
  // Type 2 writes board.txt at once, so every later stop has a new board.txt and the old
  // Trivia.cfg.
  std::vector<TourStop> stops = {{"SetupBbsType", D, F, "", "", Screen(BbsTypeScreen)}};
  for (std::size_t i = 0; i < 9; ++i) {
    stops.push_back(
        {SetupQuestionNames[i], D, F, i == 0 ? "SetupBbsType" : SetupQuestionNames[i - 1],
         i == 0 ? "2\r" : SampleAnswers[i - 1] + "\r", Screen(ConfigScreen(SampleAnswers, i))});
  }
  return stops;
}

std::vector<TourStop> AllStops() {
  std::vector<TourStop> stops = BankeditStops();
  for (TourStop& stop : DoorsetupStops()) stops.push_back(std::move(stop));
  return stops;
}

}  // namespace

void PrintTo(const TourStop& stop, std::ostream* os) {
  *os << stop.name;
}

const std::vector<TourStop>& PromptTour() {
  static const std::vector<TourStop> tour = AllStops();
  return tour;
}

const TourStop& TourStopNamed(std::string_view name) {
  for (const TourStop& stop : PromptTour()) {
    if (stop.name == name) return stop;
  }
  throw std::out_of_range("no stop named " + std::string(name));
}

std::vector<std::string> KeysFromStart(const TourStop& stop) {
  std::vector<std::string> keys;
  if (!stop.from.empty()) keys = KeysFromStart(TourStopNamed(stop.from));
  if (!stop.keys.empty()) keys.push_back(stop.keys);
  return keys;
}

std::map<std::string, std::string> TourFileBytes(TourFiles files) {
  switch (files) {
    case TourFiles::None:
    case TourFiles::QuestionFileDir:
      return {};
    case TourFiles::FewRecords:
      return {{"QUESTION.DAT", Numbered(1) + BlankRecord(2) + Numbered(3)}};
    case TourFiles::FullList:
      return {{"QUESTION.DAT", Records(500, Numbered)}};
    case TourFiles::OldSetupFiles:
      return {{"board.txt", "OLDBOARD\r\n"},
              {"Trivia.cfg",
               "Old BBS\r\nOld\r\nName\r\nC:\\OLD\\DOOR.SYS\r\nC:\\OLD\\C.SCR\r\n"
               "C:\\OLD\\M.BBS\r\nNO\r\nU\r\n5\r\n"}};
  }
  return {};
}

void MakeTourFiles(TourFiles files, const TempDir& dir) {
  if (files == TourFiles::QuestionFileDir) {
    std::filesystem::create_directory(dir / "QUESTION.DAT");
    return;
  }
  for (const auto& [name, bytes] : TourFileBytes(files)) dir.Write(name, bytes);
}

ChildSpec TourChild(const TourStop& stop, const TempDir& dir) {
  ChildSpec child;
  child.argv = {stop.program == TourProgram::Bankedit ? BANKEDIT_PATH : DOORSETUP_PATH};
  child.cwd = dir.str();
  return child;
}

testing::AssertionResult WaitAtStop(PtySession& s, const TourStop& stop) {
  const TourReached& r = stop.reached;
  if (r.screen) {
    const ExpectedScreen& screen = *r.screen;
    const bool shown = s.WaitFor(
        [&](const PtySession& p) {
          return TerminalShows(p, screen) && (!screen.waits_for_line || p.Cursor().visible);
        },
        "the screen of " + stop.name);
    if (shown) return testing::AssertionSuccess();
    testing::AssertionResult diff = TerminalShows(s, screen);
    return (diff ? testing::AssertionFailure() << "the cursor is hidden at " << stop.name : diff)
           << "\n"
           << s.ScreenDump();
  }
  if (!r.prompt.empty()) {
    return s.WaitFor(
        [&](const PtySession& p) {
          const CursorState c = p.Cursor();
          return c.visible && c.col == static_cast<int>(r.prompt.size()) + 1 &&
                 p.RowText(c.row).starts_with(r.prompt);
        },
        stop.name + ": the cursor waiting after \"" + r.prompt + "\"");
  }
  return s.WaitForScreenContains(r.text);
}

testing::AssertionResult DriveTo(PtySession& s, const TourStop& stop) {
  if (stop.from.empty()) {
    if (testing::AssertionResult raw = WaitForRawMode(s); !raw) return raw;
  } else {
    if (testing::AssertionResult before = DriveTo(s, TourStopNamed(stop.from)); !before) {
      return before;
    }
  }
  if (!stop.keys.empty()) s.Send(stop.keys);
  return WaitAtStop(s, stop);
}

TourSession StartAt(const TourStop& stop, const TempDir& dir, const ChildSpec& child,
                    const PtyOptions& options) {
  MakeTourFiles(stop.files, dir);
  TourSession run;
  run.session = std::make_unique<PtySession>(child, options);
  run.reached = DriveTo(*run.session, stop);
  return run;
}

TourSession StartAt(const TourStop& stop, const TempDir& dir) {
  return StartAt(stop, dir, TourChild(stop, dir));
}

}  // namespace testkit
