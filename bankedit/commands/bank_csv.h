// The bank as CSV (RFC 4180, UTF-8, CR LF row ends), for editing in a spreadsheet: the header
// row, then one row per question of records 1 to 500. Every byte of a text is written as its code
// page 437 glyph, so a control byte comes back as itself; a zero byte has no glyph and is written
// as a blank, code 255 as U+00A0 (a no-break space, which reads back as 255).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bankedit/questions/question_record.h"

namespace bankedit {

inline constexpr std::string_view CsvHeader = "number,question,a,b,c,d,answer";

// Rows for records 1 to 500 of `bank` (the file's bytes) whose question text is not all blanks.
// Trailing blanks (and zero bytes, which show as blanks) are dropped, leading ones kept; a text
// that starts with a blank, or holds a comma or a double quote, is quoted.
std::string ExportCsv(std::string_view bank);

// One row read back: the record it names, and that record as the import writes it (its number
// field set to that number, each text padded with blanks as the adder stores it).
struct CsvRow {
  std::int32_t number;
  QuestionRecord record;
};

// A problem found in the CSV. `line` is the 1-based line of the field's first byte (a line ends
// at LF, CR LF or a lone CR, inside quotes too); `column` the 1-based column of that byte in
// characters, not bytes (an opening quote is the field's first character). A byte-order mark at
// the start of the file is no character.
struct CsvProblem {
  int line;
  int column;
  std::string what;
};

struct CsvImport {
  std::vector<CsvRow> rows;
  std::vector<CsvProblem> problems;  // in the order of the text
};

// Checks every row; a row is taken only when nothing is wrong with it. Blank lines are skipped.
// After broken quoting the scan goes on at the next line.
CsvImport ImportCsv(std::string_view csv);

// "FILE:LINE:COLUMN: what is wrong", with `shown` as FILE.
std::string FormatProblem(std::string_view shown, const CsvProblem& problem);

// Writes the rows into `bank` (the file's bytes), each at its record, extending the bank with zero
// bytes when a row lies past its end; every other byte stays as it was.
void ApplyRows(std::string& bank, const std::vector<CsvRow>& rows);

// The bytes of a new list as the list maker makes it where no QUESTION.DAT was: records 1 to 501,
// each with its own number, a blank question text and zero bytes elsewhere.
std::string NewBlankList();

}  // namespace bankedit
