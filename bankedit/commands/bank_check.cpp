#include "bankedit/commands/bank_check.h"

#include <algorithm>
#include <array>
#include <map>

#include "bankedit/questions/question_record.h"

namespace bankedit {
namespace {

struct Choice {
  Field field;
  char letter;
};
constexpr std::array<Choice, 4> Choices = {{
    {Field::ChoiceA, 'A'},
    {Field::ChoiceB, 'B'},
    {Field::ChoiceC, 'C'},
    {Field::ChoiceD, 'D'},
}};

bool LooksBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\0'; });
}

bool IsChoiceLetter(char c) {
  return std::any_of(Choices.begin(), Choices.end(), [c](const Choice& choice) {
    return c == choice.letter || c == choice.letter + ('a' - 'A');
  });
}

}  // namespace

std::vector<std::string> CheckBank(std::string_view bank, std::string_view name) {
  std::vector<std::string> findings;
  const std::string prefix = std::string(name) + ": ";
  if (bank.size() % RecordSize != 0) {
    findings.push_back(prefix + std::to_string(bank.size()) +
                       " bytes is not a whole number of 303-byte records");
  }
  const auto whole = static_cast<std::int32_t>(
      std::min<std::size_t>(bank.size() / RecordSize, static_cast<std::size_t>(MaxQuestions)));
  std::map<std::string, std::int32_t> first_with_text;
  for (std::int32_t n = 1; n <= whole; ++n) {
    QuestionRecord record;
    std::copy_n(bank.data() + static_cast<std::size_t>(n - 1) * RecordSize, RecordSize,
                reinterpret_cast<char*>(record.bytes().data()));
    const std::string at = prefix + "record " + std::to_string(n) + ": ";
    if (record.QuestionNo() != n) {
      findings.push_back(at + "its number field holds " + std::to_string(record.QuestionNo()));
    }
    if (record.IsEmptySlot()) continue;
    for (const Choice& choice : Choices) {
      if (LooksBlank(record.FieldText(choice.field))) {
        findings.push_back(at + "choice " + choice.letter + " is blank");
      }
    }
    if (!IsChoiceLetter(record.FieldText(Field::CorrectAnswer).front())) {
      findings.push_back(at + "the correct answer is not A, B, C or D");
    }
    const auto [first, added] = first_with_text.emplace(record.FieldText(Field::QuestionText), n);
    if (!added) {
      findings.push_back(at + "the same question text as record " + std::to_string(first->second));
    }
  }
  return findings;
}

}  // namespace bankedit
