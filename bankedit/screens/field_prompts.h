// The prompt that asks for each of the six fields a question is typed into, in the order of
// RecordFields; the field editor asks for one of them by its number (its place there, from 1),
// the adder for all of them in this order.
#pragma once

#include <array>
#include <string_view>

#include "bankedit/questions/question_record.h"

namespace bankedit {

inline constexpr std::array<std::string_view, RecordFields.size()> FieldPrompts = {
    " NEW QUESTION : ", " NEW A: ", " NEW B: ", " NEW C: ", " NEW D: ", " NEW ANSWER: ",
};

}  // namespace bankedit
