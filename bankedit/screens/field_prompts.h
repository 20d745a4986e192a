// The six fields a question is typed into, with the prompt that asks for each; the field editor
// asks for one of them by its number, the adder for all of them in this order.
#pragma once

#include <array>
#include <string_view>

#include "bankedit/questions/question_record.h"

namespace bankedit {

struct FieldPrompt {
  std::string_view number;  // the field's number on the shown question
  std::string_view prompt;  // shown alone
  Field field;
};

inline constexpr std::array<FieldPrompt, 6> FieldPrompts = {{
    {"1", " NEW QUESTION : ", Field::QuestionText},
    {"2", " NEW A: ", Field::ChoiceA},
    {"3", " NEW B: ", Field::ChoiceB},
    {"4", " NEW C: ", Field::ChoiceC},
    {"5", " NEW D: ", Field::ChoiceD},
    {"6", " NEW ANSWER: ", Field::CorrectAnswer},
}};

}  // namespace bankedit
