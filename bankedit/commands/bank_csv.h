// The bank as CSV (RFC 4180, UTF-8, CR LF row ends), for editing in a spreadsheet: the header
// row, then one row per question of records 1 to 500. Every byte of a text is written as its code
// page 437 glyph, so a control byte comes back as itself; a zero byte has no glyph and is written
// as a blank, code 255 as U+00A0 (a no-break space, which reads back as 255).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bankedit/commands/csv_scanner.h"
#include "bankedit/questions/question_record.h"

namespace bankedit {

// A field as a message names it: "the question", "choice A", "the answer".
std::string_view FieldMessageName(Field field);

// A row's columns: the number, then each of RecordFields.
inline constexpr std::size_t CsvColumns = 1 + RecordFields.size();
constexpr std::size_t ColumnOf(Field field) {
  return 1 + FieldIndex(field);
}

// Rows for records 1 to 500 of `bank` (the file's bytes) whose question text is not all blanks.
// Trailing blanks (and zero bytes, which show as blanks) are dropped, leading ones kept. The
// question and the choices are quoted; the answer only where it is a comma, a semicolon or a
// double quote.
std::string ExportCsv(std::string_view bank);

// One row read back: the record it names (0 for a row with an empty number field, a new question
// for the first empty slot), that record as the import writes it (its number field set to that
// number, each text padded with blanks as the adder stores it), and where each of its seven
// fields starts.
struct CsvRow {
  std::int32_t number;
  QuestionRecord record;
  std::array<CsvPosition, CsvColumns> at;
};

// A problem found in the CSV, at the line and column of the field it is about (an opening quote
// is the field's first character).
struct CsvProblem {
  int line;
  int column;
  std::string what;
};

// Puts `problems` in the order of the text; those at one place stay in the order they came.
void PutInTextOrder(std::vector<CsvProblem>& problems);

// The most problems kept and reported; the rest are only counted, as a compiler stops after a
// number of errors.
inline constexpr std::size_t MaxProblems = 100;

// Problems in the order of the text, the first MaxProblems of them kept.
class CsvProblems {
 public:
  // The text is copied only when the problem is kept, not for each of the rest: --import of 16
  // MiB of rows each refused at most a quarter of python3's csv module reading them.
  void Add(CsvPosition at, std::string_view what);
  // Whether a problem at `at` would be kept, not only counted.
  bool Keeps(CsvPosition at) const;
  const std::vector<CsvProblem>& kept() const { return kept_; }
  std::size_t more() const { return more_; }
  bool empty() const { return kept_.empty(); }
  const CsvProblem& front() const { return kept_.front(); }
  auto begin() const { return kept_.begin(); }
  auto end() const { return kept_.end(); }

 private:
  std::vector<CsvProblem> kept_;
  std::size_t more_ = 0;
};

struct CsvImport {
  std::vector<CsvRow> rows;  // in the order of the text
  CsvProblems problems;
  // Columns the header names past the seven, which are not read: never a problem, under --strict
  // too.
  std::vector<CsvProblem> header_warnings;
  // Of the rows kept: each typographic character a field holds that is stored as its plain form
  // (a curly quote straight, a dash '-'), once for each field.
  std::vector<CsvProblem> warnings;
};

// The rows of a CSV fed in pieces of any size: each row is checked as it ends and kept only when
// nothing is wrong with it, so what is kept is bounded by the bank, not by the text. Rows whose
// fields are all empty (a blank line, or the commas a spreadsheet writes for an empty row) are
// skipped. The header is matched without regard to case and to blanks around each name, and
// sets the separator (comma, semicolon or tab); columns it names past the seven are ignored with a
// warning, and so are empty fields past them; a number may have blanks around it and a fraction of
// zeros. After broken quoting the scan goes on at the next line.
// A row without a number whose question is blank is a problem: it would add nothing, as a blank
// question text is an empty slot.
// The text is UTF-8, or converted to it from `charset`: one that is not is that one problem (see
// CsvText), not one for each field.
class CsvImporter {
 public:
  explicit CsvImporter(const std::string& charset = {});
  ~CsvImporter();
  CsvImporter(const CsvImporter&) = delete;
  CsvImporter& operator=(const CsvImporter&) = delete;

  void Feed(std::string_view bytes);
  CsvImport Finish();

 private:
  class Rows;
  std::unique_ptr<Rows> rows_;
};

// A whole text at once.
CsvImport ImportCsv(std::string_view csv);

// "FILE:LINE:COLUMN: what is wrong", with `shown` as FILE; a warning has "warning: " before it.
std::string FormatProblem(std::string_view shown, const CsvProblem& problem);
std::string FormatWarning(std::string_view shown, const CsvProblem& warning);
// The line after the kept problems, when more were found: "FILE: N more problems".
std::string FormatMoreProblems(std::string_view shown, std::size_t more);

// The bytes of a new list as the list maker makes it where no QUESTION.DAT was: records 1 to 501,
// each with its own number, a blank question text and zero bytes elsewhere.
std::string NewBlankList();

}  // namespace bankedit
