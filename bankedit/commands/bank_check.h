// What a caller of the game would trip over in a bank, found without changing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bankedit/questions/question_record.h"

namespace bankedit {

// One thing wrong with a record that holds a question: the field it is about and what is wrong.
struct QuestionFinding {
  std::int32_t record;
  Field field;
  std::string what;  // "choice B is blank", "correct answer E is not A, B, C or D", ...
};

// For records 1 to 500 of `bank` (whole records only) that hold a question, record by record: each
// choice that is blank (blanks and zero bytes only), a correct answer other than A, B, C or D in
// either case, and a question text that an earlier record holds already.
std::vector<QuestionFinding> CheckQuestions(std::string_view bank);

// One line for each finding in `bank` (the file's first bytes, records 1 to 500 among them when
// it has them) of a file of `size` bytes, without a line end, in this order: the file's length
// when it is not a whole number of records, the records it lacks when it ends before record 500,
// then record by record (1 to 500, whole records only): a number field other than the record's
// position (empty slots too: the adder keeps it), then what CheckQuestions finds in it. `name`
// starts every line.
std::vector<std::string> CheckBank(std::string_view bank, std::uintmax_t size,
                                   std::string_view name);

// What the bank holds in records 1 to 500 (whole records only).
struct BankCounts {
  int questions = 0;
  int empty_slots = 0;
};
BankCounts CountSlots(std::string_view bank);

// "1 question", "2 questions": a count with the word that goes with it.
std::string Counted(std::size_t count, std::string_view one, std::string_view many);

// --check's last line: "412 questions, 88 empty slots, 2 problems", with its line end.
std::string CheckSummary(const BankCounts& counts, std::size_t problems);

}  // namespace bankedit
