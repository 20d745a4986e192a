#include "bankedit/commands/bank_update.h"

#include <algorithm>
#include <array>
#include <optional>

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

// A text read as a spreadsheet reads a number (an optional sign, digits perhaps grouped in
// thousands by commas, a fraction, an exponent), as its significant digits and the power of ten
// before them: 0.digits x 10^exponent. Zero has no digits.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
  bool operator==(const Decimal&) const = default;
};

std::optional<Decimal> ReadNumber(std::string_view text) {
  Decimal number;
  std::size_t i = 0;
  const auto at = [&text](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (at(i) == '+' || at(i) == '-') number.negative = text[i++] == '-';
  std::string mantissa;
  std::size_t group = 0;  // digits since the start or the last comma
  bool grouped = false;
  for (; digit(at(i)) || (at(i) == ',' && group > 0 && group <= 3 && (!grouped || group == 3));
       ++i) {
    if (at(i) == ',') {
      grouped = true;
      group = 0;
    } else {
      mantissa += text[i];
      ++group;
    }
  }
  if (grouped && group != 3) return std::nullopt;
  int point = static_cast<int>(mantissa.size());
  if (at(i) == '.') {
    for (++i; digit(at(i)); ++i) mantissa += text[i];
  }
  if (mantissa.empty()) return std::nullopt;
  int power = 0;
  if (at(i) == 'e' || at(i) == 'E') {
    ++i;
    const bool down = at(i) == '-';
    if (at(i) == '+' || at(i) == '-') ++i;
    if (!digit(at(i))) return std::nullopt;
    for (; digit(at(i)) && power < 10000; ++i) power = power * 10 + (text[i] - '0');
    if (down) power = -power;
  }
  if (i != text.size()) return std::nullopt;
  const std::size_t lead = std::min(mantissa.find_first_not_of('0'), mantissa.size());
  mantissa.erase(0, lead);
  point -= static_cast<int>(lead);
  mantissa.erase(mantissa.find_last_not_of('0') + 1);
  number.digits = std::move(mantissa);
  number.exponent = number.digits.empty() ? 0 : point + power;
  if (number.digits.empty()) number.negative = false;
  return number;
}

// `number` rounded half up to `kept` significant digits, as a spreadsheet shows a long number
// (itself when it has no more).
Decimal Rounded(Decimal number, std::size_t kept) {
  if (number.digits.size() <= kept) return number;
  const bool up = number.digits[kept] >= '5';
  number.digits.resize(kept);
  for (std::size_t k = kept; up; --k) {
    if (k == 0) {
      number.digits.insert(0, "1");
      ++number.exponent;
      break;
    }
    if (number.digits[k - 1] != '9') {
      ++number.digits[k - 1];
      break;
    }
    number.digits[k - 1] = '0';
  }
  number.digits.erase(number.digits.find_last_not_of('0') + 1);
  return number;
}

// `now` is what a spreadsheet writes for `before` read as a number: the same number written
// otherwise (zeros before or after dropped, the exponent written out or taken in, the thousands
// commas or the plus sign dropped), or rounded to the 15 to 17 digits a spreadsheet keeps.
bool ReadAsNumber(std::string_view before, std::string_view now) {
  if (before == now) return false;
  const std::optional<Decimal> old_number = ReadNumber(before);
  const std::optional<Decimal> new_number = ReadNumber(now);
  if (!old_number || !new_number) return false;
  for (std::size_t kept = 15; kept <= 17; ++kept) {
    if (Rounded(*old_number, kept) == *new_number) return true;
  }
  return false;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

// A warning for each field of `row` whose text a spreadsheet changed from the record's `old`.
void WarnOfNumbers(const QuestionRecord& old, const CsvRow& row, std::vector<CsvProblem>& out) {
  for (const RecordField& column : RecordFields) {
    const std::string_view before = Trimmed(old.FieldView(column.field));
    const std::string_view now = Trimmed(row.record.FieldView(column.field));
    if (!ReadAsNumber(before, now)) continue;
    const CsvPosition at = row.at[ColumnOf(column.field)];
    out.push_back({at.line, at.column,
                   std::string(FieldMessageName(column.field)) + " is \"" + std::string(now) +
                       "\", but \"" + std::string(before) +
                       "\" in the bank: a spreadsheet read it as a number; to keep it, open the "
                       "CSV with \"Format quoted field as text\" ticked"});
  }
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
    if (static_cast<std::size_t>(RecordStart(row.number)) < bank.size()) {
      WarnOfNumbers(RecordOf(bank, row.number), row, update.warnings);
    }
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
  if (mode == UpdateMode::Replace) {
    for (const std::int32_t n : update.new_slots) {
      if (held_before[static_cast<std::size_t>(n)]) update.refilled.push_back(n);
    }
    update.left_out = static_cast<int>(update.refilled.size());
    for (std::int32_t n = 1; n <= MaxQuestions; ++n) {
      if (held_before[static_cast<std::size_t>(n)] &&
          written[static_cast<std::size_t>(n)] == nullptr) {
        ++update.left_out;
      }
    }
  }
  for (const QuestionFinding& finding : CheckQuestions(bank)) {
    const CsvRow* row = written[static_cast<std::size_t>(finding.record)];
    if (row == nullptr) continue;
    const CsvPosition at = row->at[ColumnOf(finding.field)];
    update.warnings.push_back({at.line, at.column, finding.what});
  }
  PutInTextOrder(update.warnings);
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
  if (!update.refilled.empty()) {
    line += "; " + Counted(static_cast<std::size_t>(update.left_out), "question", "questions") +
            " of the bank not in the sheet, " + (update.refilled.size() == 1 ? "slot " : "slots ") +
            Ranges(update.refilled) +
            (update.refilled.size() == 1 ? " refilled by a new one" : " refilled by new ones");
  }
  if (update.emptied > 0) {
    line += "; " + Counted(static_cast<std::size_t>(update.emptied), "slot", "slots") + " emptied";
  }
  return line + "\n";
}

}  // namespace bankedit
