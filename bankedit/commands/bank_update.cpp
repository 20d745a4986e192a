#include "bankedit/commands/bank_update.h"

#include <array>

#include "bankedit/commands/bank_check.h"

namespace bankedit {
namespace {

bool HeldQuestion(std::string_view bank, std::int32_t n) {
  return static_cast<std::size_t>(RecordStart(n)) < bank.size() && !IsEmptySlotIn(bank, n);
}

// "41 to 43, 50": runs of consecutive slots.
std::string Ranges(const std::vector<std::int32_t>& slots) {
  std::string text;
  for (std::size_t i = 0; i < slots.size();) {
    std::size_t j = i;
    while (j + 1 < slots.size() && slots[j + 1] == slots[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(slots[i]);
    if (j > i) text += " to " + std::to_string(slots[j]);
    i = j + 1;
  }
  return text;
}

}  // namespace

QuestionRecord EmptySlot(std::int32_t n) {
  QuestionRecord record;
  record.SetQuestionNo(static_cast<std::int16_t>(n));
  for (const RecordField& field : RecordFields) record.StoreField(field.field, "");
  return record;
}

BankUpdate UpdateBank(std::string bank, const std::vector<CsvRow>& rows, UpdateMode mode) {
  BankUpdate update;
  // A bank that ends before record 500 is first laid out as the list maker lays out a new one:
  // a record cut short completed with the zero bytes it reads as, then empty slots to record 501.
  if (bank.size() < MaxQuestions * RecordSize) {
    const std::size_t whole = (bank.size() + RecordSize - 1) / RecordSize * RecordSize;
    bank.resize(whole, '\0');
    bank += NewBlankList().substr(whole);
  }
  // Which records held a question before, for the count of those emptied (no copy of the bank).
  std::array<bool, MaxQuestions + 1> held_before{};
  for (std::int32_t n = 1; n <= MaxQuestions; ++n) {
    held_before[static_cast<std::size_t>(n)] = HeldQuestion(bank, n);
  }
  std::array<const CsvRow*, MaxQuestions + 1> written{};  // record -> the row written there
  if (mode == UpdateMode::Replace) {
    std::array<bool, MaxQuestions + 1> named{};
    for (const CsvRow& row : rows) named[static_cast<std::size_t>(row.number)] = true;
    for (std::int32_t n = 1; n <= MaxQuestions; ++n) {
      if (!named[static_cast<std::size_t>(n)]) PutRecord(bank, n, EmptySlot(n));
    }
  }
  for (const CsvRow& row : rows) {
    if (row.number == 0) continue;
    PutRecord(bank, row.number, row.record);
    written[static_cast<std::size_t>(row.number)] = &row;
  }
  std::int32_t slot = 1;
  for (const CsvRow& row : rows) {
    if (row.number != 0) continue;
    while (slot <= MaxQuestions && !IsEmptySlotIn(bank, slot)) ++slot;
    if (slot > MaxQuestions) {
      update.problems.push_back(
          {row.at[0].line, row.at[0].column,
           "no empty slot is left in records 1 to 500 for this new question"});
      break;
    }
    QuestionRecord record = row.record;
    record.SetQuestionNo(static_cast<std::int16_t>(slot));
    PutRecord(bank, slot, record);
    written[static_cast<std::size_t>(slot)] = &row;
    update.new_slots.push_back(slot);
  }
  for (std::int32_t n = 1; n <= MaxQuestions; ++n) {
    if (written[static_cast<std::size_t>(n)] != nullptr && !IsEmptySlotIn(bank, n)) {
      ++update.questions_written;
    }
  }
  for (std::int32_t n = 1; n <= MaxQuestions; ++n) {
    if (held_before[static_cast<std::size_t>(n)] && IsEmptySlotIn(bank, n)) {
      ++update.emptied;
    }
  }
  for (const QuestionFinding& finding : CheckQuestions(bank)) {
    const CsvRow* row = written[static_cast<std::size_t>(finding.record)];
    if (row == nullptr) continue;
    const CsvPosition at = row->at[ColumnOf(finding.field)];
    update.warnings.push_back({at.line, at.column, finding.what});
  }
  update.bytes = std::move(bank);
  return update;
}

std::string UpdateSummary(std::string_view shown, const BankUpdate& update) {
  std::string line =
      std::string(shown) + ": " +
      Counted(static_cast<std::size_t>(update.questions_written), "question", "questions") +
      " written";
  if (!update.new_slots.empty()) {
    line += " (" + std::to_string(update.new_slots.size()) + " new, into " +
            (update.new_slots.size() == 1 ? "slot " : "slots ") + Ranges(update.new_slots) + ")";
  }
  if (update.emptied > 0) {
    line += "; " + Counted(static_cast<std::size_t>(update.emptied), "slot", "slots") + " emptied";
  }
  return line + "\n";
}

}  // namespace bankedit
