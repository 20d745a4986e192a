#include "bankedit/commands/bank_check.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "common/cp437.h"
#include "common/utf8.h"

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

bool LooksBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\0'; });
}

bool IsChoiceLetter(char c) {
  return std::any_of(Choices.begin(), Choices.end(), [c](const Choice& choice) {
    return c == choice.letter || c == choice.letter + ('a' - 'A');
  });
}

// The answer as the screens show it (its glyph, never the raw byte), or that there is none.
std::string AnswerFinding(char answer) {
  if (answer == ' ' || answer == '\0') return "correct answer is blank, not A, B, C or D";
  std::string glyph;
  common::AppendUtf8(glyph, common::Cp437Glyph(static_cast<std::uint8_t>(answer)));
  return "correct answer " + glyph + " is not A, B, C or D";
}

std::int32_t WholeRecords(std::string_view bank) {
  return static_cast<std::int32_t>(
      std::min<std::size_t>(bank.size() / RecordSize, static_cast<std::size_t>(MaxQuestions)));
}

// For each record of 1 to `records` that holds a question, the first record holding the same
// question text (itself when none before it does); 0 for the others. One sort of the texts, in
// place in the bank: no text is copied.
std::vector<std::int32_t> FirstWithText(std::string_view bank, std::int32_t records) {
  std::vector<std::pair<std::string_view, std::int32_t>> texts;
  texts.reserve(static_cast<std::size_t>(records));
  const FieldSpan span = FieldLayout(Field::QuestionText);
  for (std::int32_t n = 1; n <= records; ++n) {
    if (IsEmptySlotIn(bank, n)) continue;
    texts.emplace_back(
        bank.substr(static_cast<std::size_t>(RecordStart(n)) + span.offset, span.width), n);
  }
  std::sort(texts.begin(), texts.end());  // by text, then by record
  std::vector<std::int32_t> first(static_cast<std::size_t>(records) + 1, 0);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const bool repeated = i > 0 && texts[i].first == texts[i - 1].first;
    first[static_cast<std::size_t>(texts[i].second)] =
        repeated ? first[static_cast<std::size_t>(texts[i - 1].second)] : texts[i].second;
  }
  return first;
}

// What a bank that ends before record 500 lacks, and what that does.
std::string Missing(std::uintmax_t size) {
  const std::uintmax_t first = size / RecordSize + 1;
  const bool cut = size % RecordSize != 0;
  const std::string records =
      first == MaxQuestions ? "record 500 is" : "records " + std::to_string(first) + " to 500 are";
  return records + " missing" + (cut ? " or cut short" : "") + ": the file ends at byte " +
         std::to_string(size) +
         " and what lies past its end reads as zero bytes, which the game gets as records with no "
         "question text and the adder counts as taken (with no empty slot before them it says "
         "\"SORRY BUT ALL 500 QUESTIONS ARE COMPLETED!\"); the list maker or --replace makes a "
         "whole bank";
}

}  // namespace

std::vector<QuestionFinding> CheckQuestions(std::string_view bank) {
  std::vector<QuestionFinding> findings;
  const std::int32_t records = WholeRecords(bank);
  const std::vector<std::int32_t> first_with_text = FirstWithText(bank, records);
  for (std::int32_t n = 1; n <= records; ++n) {
    if (IsEmptySlotIn(bank, n)) continue;
    const QuestionRecord record = RecordOf(bank, n);
    for (const Choice& choice : Choices) {
      if (LooksBlank(record.FieldView(choice.field))) {
        findings.push_back({n, choice.field, std::string("choice ") + choice.letter + " is blank"});
      }
    }
    const char answer = record.FieldView(Field::CorrectAnswer).front();
    if (!IsChoiceLetter(answer))
      findings.push_back({n, Field::CorrectAnswer, AnswerFinding(answer)});
    if (const std::int32_t first = first_with_text[static_cast<std::size_t>(n)]; first != n) {
      findings.push_back(
          {n, Field::QuestionText, "the same question text as record " + std::to_string(first)});
    }
  }
  return findings;
}

std::vector<std::string> CheckBank(std::string_view bank, std::uintmax_t size,
                                   std::string_view name) {
  std::vector<std::string> findings;
  const std::string prefix = std::string(name) + ": ";
  if (size % RecordSize != 0) {
    findings.push_back(prefix + std::to_string(size) +
                       " bytes is not a whole number of 303-byte records");
  }
  if (size < MaxQuestions * RecordSize) findings.push_back(prefix + Missing(size));
  const std::vector<QuestionFinding> questions = CheckQuestions(bank);
  auto next = questions.begin();
  for (std::int32_t n = 1; n <= WholeRecords(bank); ++n) {
    const std::int16_t number = RecordOf(bank, n).QuestionNo();
    const bool found = number != n || (next != questions.end() && next->record == n);
    if (!found) continue;  // the record's name made only for a finding
    const std::string at = prefix + "record " + std::to_string(n) + ": ";
    if (number != n) findings.push_back(at + "its number field holds " + std::to_string(number));
    for (; next != questions.end() && next->record == n; ++next)
      findings.push_back(at + next->what);
  }
  return findings;
}

BankCounts CountSlots(std::string_view bank) {
  BankCounts counts;
  for (std::int32_t n = 1; n <= WholeRecords(bank); ++n) {
    if (IsEmptySlotIn(bank, n)) {
      ++counts.empty_slots;
    } else {
      ++counts.questions;
    }
  }
  return counts;
}

std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string CheckSummary(const BankCounts& counts, std::size_t problems) {
  return Counted(static_cast<std::size_t>(counts.questions), "question", "questions") + ", " +
         Counted(static_cast<std::size_t>(counts.empty_slots), "empty slot", "empty slots") + ", " +
         Counted(problems, "problem", "problems") + "\n";
}

}  // namespace bankedit
