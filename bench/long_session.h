// A scripted session of bankedit through every screen, as two runs of the program from files of
// answers, one answered prompt being one step. The first run goes through the start menu into
// the editor: its greeting, then trips from the menu through the viewer, the field editor
// (blanking the question in slot 500, a repeat pass, then a second field), the adder (filling
// slot 500 again, asking for another) and the full list's message. The second run refuses
// start menu answers, redrawing the menu, and then makes a new list. The list before the session
// holds 500 questions; afterwards every slot of it is blank.
#pragma once

#include <cstdint>
#include <string>

#include "bankedit/questions/question_record.h"

namespace bench {

struct LongSession {
  std::string editor_run;      // answers, one line each
  std::string list_maker_run;  // the same
  // How often each repeated screen is shown.
  std::size_t start_menu_refusals = 0;
  std::size_t views = 0;       // questions shown by the viewer (view mode)
  std::size_t edits = 0;       // trips through the field editor, each with one repeat pass
  std::size_t full_lists = 0;  // the adder's message that all 500 questions are there
};

namespace session_detail {

// From the menu: question 7 shown, then 0 back to the menu. 4 steps.
inline constexpr const char* ViewTrip = "1\n7\n\n0\n";
// Question 500 edited: its text blanked (so its slot is empty), a repeat pass, choice A
// replaced. 8 steps.
inline constexpr const char* EditTrip = "2\n500\n1\n\nY\n2\nTHE CHOICE EDITED\nN\n";
// A question added into slot 500, another asked for: the list is full. 9 steps.
inline constexpr const char* AddTrip =
    "3\nA QUESTION ADDED ONCE MORE\nCHOICE A\nCHOICE B\nCHOICE C\nCHOICE D\nB\ny\n\n";
inline constexpr int TripSteps = 4 + 8 + 9;
// The editor's "1", its greeting and the menu's "4"; the list maker's "2" and "Y".
inline constexpr int FixedSteps = 5;

}  // namespace session_detail

// The fewest steps a session has: the editor's "1", its greeting and the menu's "4"; the list
// maker's "2" and "Y".
inline constexpr int FixedSessionSteps = session_detail::FixedSteps;

// The answers of a session of exactly `steps` steps (at least FixedSessionSteps). Each whole cycle
// is the three trips and one start menu refusal; what is left over is question views and refusals.
inline LongSession MakeLongSession(int steps) {
  namespace d = session_detail;
  LongSession session;
  int left = steps - d::FixedSteps;
  session.editor_run = "1\n\n";
  for (; left >= d::TripSteps + 1; left -= d::TripSteps + 1) {
    session.editor_run += std::string(d::ViewTrip) + d::EditTrip + d::AddTrip;
    ++session.views;
    ++session.edits;
    ++session.full_lists;
    ++session.start_menu_refusals;
  }
  for (; left >= 4; left -= 4) {
    session.editor_run += d::ViewTrip;
    ++session.views;
  }
  session.editor_run += "4\n";
  session.start_menu_refusals += static_cast<std::size_t>(left);
  for (std::size_t i = 0; i < session.start_menu_refusals; ++i) session.list_maker_run += "x\n";
  session.list_maker_run += "2\nY\n";
  return session;
}

// The list before the session: questions in slots 1 to 500, slot 501 blank.
inline std::string LongSessionList() {
  std::string bytes;
  for (int n = 1; n <= bankedit::BlankListSize; ++n) {
    bankedit::QuestionRecord record;
    record.SetQuestionNo(static_cast<std::int16_t>(n));
    const bool used = n <= bankedit::MaxQuestions;
    const std::string k = std::to_string(n);
    record.StoreField(bankedit::Field::QuestionText, used ? "QUESTION " + k : "");
    record.StoreField(bankedit::Field::ChoiceA, used ? "A " + k : "");
    record.StoreField(bankedit::Field::ChoiceB, used ? "B " + k : "");
    record.StoreField(bankedit::Field::ChoiceC, used ? "C " + k : "");
    record.StoreField(bankedit::Field::ChoiceD, used ? "D " + k : "");
    record.StoreField(bankedit::Field::CorrectAnswer, used ? "A" : "");
    bytes.append(reinterpret_cast<const char*>(record.bytes().data()), bankedit::RecordSize);
  }
  return bytes;
}

}  // namespace bench
