// The rows of an imported CSV put into a bank held in memory: each numbered row into its record,
// each new question into the first empty slot of records 1 to 500 in the order the rows stand (as
// the adder would put it), and for a replacement every record of 1 to 500 that no row names made
// an empty slot. What --check would find in the records the rows wrote comes back as warnings, at
// the row's field, and so does a field whose new text is what a spreadsheet makes of the old one
// read as a number (007 as 7, 1e5 as 100000, 1,000 as 1000).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bankedit/commands/bank_csv.h"

namespace bankedit {

enum class UpdateMode {
  Import,   // records no row names stay as they are
  Replace,  // records 1 to 500 no row names become empty slots: the bank becomes the CSV
};

struct BankUpdate {
  std::string bytes;                    // the new bank
  int questions_written = 0;            // rows whose record now holds a question
  std::vector<std::int32_t> new_slots;  // where the new questions went, in order
  int emptied = 0;                      // records 1 to 500 that held a question and now do not
  // For a replacement: the records that held a question no row names, and of them those a new
  // question went into.
  int left_out = 0;
  std::vector<std::int32_t> refilled;
  std::vector<CsvProblem> problems;  // a new question with no slot left (the first such row)
  std::vector<CsvProblem> warnings;  // in the order of the text
};

// A bank that ends before record 500 (empty, or none at all) is first laid out as the list maker
// lays out a new one.
BankUpdate UpdateBank(std::string bank, const std::vector<CsvRow>& rows, UpdateMode mode);

// "FILE: 20 questions written (3 new, into slots 41 to 43); 88 slots emptied", with its line end.
// Where new questions went into the slots of questions the sheet left out, it says so between:
// "; 3 questions of the bank not in the sheet, slots 4 to 5 refilled by new ones; 1 slot emptied".
std::string UpdateSummary(std::string_view shown, const BankUpdate& update);

// The record that an empty slot is: its own number, all six fields blank.
QuestionRecord EmptySlot(std::int32_t n);

}  // namespace bankedit
