// The bank as CSV: the exported text to the byte, and a full bank there and back.
#include "bankedit/commands/bank_csv.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "bankedit/commands/bank_update.h"

namespace testkit {
namespace {

using bankedit::Field;
using bankedit::QuestionRecord;
using bankedit::RecordSize;

constexpr std::array<Field, 6> Fields = {Field::QuestionText, Field::ChoiceA, Field::ChoiceB,
                                         Field::ChoiceC,      Field::ChoiceD, Field::CorrectAnswer};

std::string Bytes(const QuestionRecord& record) {
  return std::string(reinterpret_cast<const char*>(record.bytes().data()), RecordSize);
}

// A record as the adder stores it: each text padded with blanks.
std::string Stored(std::int16_t number, const std::array<std::string, 6>& texts) {
  QuestionRecord record;
  record.SetQuestionNo(number);
  for (std::size_t i = 0; i < Fields.size(); ++i) record.StoreField(Fields[i], texts[i]);
  return Bytes(record);
}

const std::string Header = "number,question,a,b,c,d,answer\r\n";

TEST(BankCsvExportTest, RowsHoldGlyphsQuotedWhereNeededWithoutTrailingBlanks) {
  std::string bank = Stored(1, {"Who?", "x", "  lead", "a,b", "say \"hi\"", "B"});
  bank += Stored(2, {"", "left", "in", "an", "empty slot", "A"});  // not exported
  // Control bytes, 255 and a CP437 letter; choices and answer of zero bytes, as a new list has.
  QuestionRecord raw;
  raw.SetQuestionNo(3);
  raw.StoreField(Field::QuestionText, std::string("\x01\x0d\x1b\xff\x82 \x00 end", 11));
  std::fill(raw.bytes().begin() + 62, raw.bytes().end(), std::uint8_t{0});
  bank += Bytes(raw);
  EXPECT_EQ(bankedit::ExportCsv(bank),
            Header +
                "1,\"Who?\",\"x\",\"  lead\",\"a,b\",\"say \"\"hi\"\"\",B\r\n"
                "3,\"\u263A\u266A\u2190\u00A0\u00E9   end\",\"\",\"\",\"\",\"\",\r\n");
}

// Every text but the answer is quoted, so that a spreadsheet keeps it as text; the answer is
// quoted where a spreadsheet would split it.
TEST(BankCsvExportTest, TheAnswerIsQuotedOnlyWhereASpreadsheetWouldSplitIt) {
  struct Case {
    std::string answer;
    std::string field;
  };
  const Case cases[] = {
      {"A", "A"},     {"7", "7"},         {"\t", "\u25CB"}, {",", "\",\""},
      {";", "\";\""}, {"\"", "\"\"\"\""}, {" ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(bankedit::ExportCsv(Stored(1, {"007", "1e5", "c; d", "+44", "1,000", c.answer})),
              Header + "1,\"007\",\"1e5\",\"c; d\",\"+44\",\"1,000\"," + c.field + "\r\n");
  }
}

TEST(BankCsvExportTest, OnlyRecordsOneToFiveHundredThatHoldAQuestion) {
  struct Case {
    const char* name;
    std::string bank;
    std::string csv;
  };
  std::string full;
  for (int n = 1; n <= 502; ++n)
    full += Stored(static_cast<std::int16_t>(n), {"Q", "", "", "", "", ""});
  std::string rows;
  for (int n = 1; n <= 500; ++n) rows += std::to_string(n) + ",\"Q\",\"\",\"\",\"\",\"\",\r\n";
  const std::string half = Stored(1, {"Half", "a", "b", "c", "d", "A"}).substr(0, 100);
  const Case cases[] = {
      {"an empty bank", "", Header},
      {"a list of blank slots", bankedit::NewBlankList(), Header},
      {"502 records", full, Header + rows},
      // The part of a record the file holds; the rest reads as zero bytes, shown as blanks.
      {"a partial record", half, Header + "1,\"Half\",\"a\",\"\",\"\",\"\",\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bankedit::ExportCsv(c.bank), c.csv);
  }
}

// 500 questions with every byte that has a glyph of its own: quotes, commas, CP437 letters and
// lines, control bytes, blanks at the start.
std::string FullBank() {
  std::string bank;
  for (int n = 1; n <= 500; ++n) {
    std::array<std::string, 6> texts;
    const std::string k = std::to_string(n);
    texts[0] = (n % 3 == 0 ? "  " : "") + k + ", \"quoted\" \x82\xC4\xB0\xFF!";
    for (int i = 1; i <= 4; ++i) {
      // Codes 1 to 254 spread over the choices, 60 a record, so all of them appear.
      std::string choice;
      for (int j = 0; j < 60; ++j) choice += static_cast<char>(1 + (n * 7 + i * 60 + j) % 254);
      texts[static_cast<std::size_t>(i)] = i == 4 ? std::string(" ").append(choice, 0, 40) : choice;
    }
    texts[5] = std::string(1, "ABCDa\x1b\x7f"[n % 7]);
    bank += Stored(static_cast<std::int16_t>(n), texts);
  }
  return bank;
}

TEST(BankCsvRoundTripTest, AFullBankComesBackByteForByte) {
  const std::string bank = FullBank();
  const bankedit::CsvImport imported = bankedit::ImportCsv(bankedit::ExportCsv(bank));
  ASSERT_TRUE(imported.problems.empty()) << imported.problems.front().what;
  ASSERT_EQ(imported.rows.size(), 500U);
  std::string rebuilt = bankedit::NewBlankList();
  rebuilt = bankedit::UpdateBank(rebuilt, imported.rows, bankedit::UpdateMode::Import).bytes;
  ASSERT_EQ(rebuilt.size(), 501 * RecordSize);
  EXPECT_TRUE(rebuilt.compare(0, bank.size(), bank) == 0);
  EXPECT_EQ(rebuilt.substr(bank.size()), bankedit::NewBlankList().substr(bank.size()));
}

TEST(BankCsvRoundTripTest, ZeroBytesComeBackAsBlanksAnd255AsItself) {
  QuestionRecord record;
  record.SetQuestionNo(1);
  record.StoreField(Field::QuestionText, std::string("a\0b\xff", 4));
  record.StoreField(Field::ChoiceA, std::string("x\0", 2));
  const bankedit::CsvImport imported = bankedit::ImportCsv(bankedit::ExportCsv(Bytes(record)));
  ASSERT_EQ(imported.rows.size(), 1U);
  EXPECT_EQ(imported.rows[0].record.FieldText(Field::QuestionText),
            "a b\xff" + std::string(56, ' '));
  EXPECT_EQ(imported.rows[0].record.FieldText(Field::ChoiceA), "x" + std::string(59, ' '));
}

TEST(BankCsvImportTest, ReadsWhatASpreadsheetWrites) {
  // A byte-order mark, LF line ends, no line end at the end, quoted fields, a blank line.
  const std::string csv =
      "\xEF\xBB\xBFnumber,question,a,b,c,d,answer\n"
      "7,\"One, two\",\"\"\"a\"\"\",b,c,d,c\n"
      "\n"
      "9, lead,\u00E9\u2500\u2591,\u263A,,d,";
  const bankedit::CsvImport imported = bankedit::ImportCsv(csv);
  ASSERT_TRUE(imported.problems.empty()) << imported.problems.front().what;
  ASSERT_EQ(imported.rows.size(), 2U);
  EXPECT_EQ(Bytes(imported.rows[0].record), Stored(7, {"One, two", "\"a\"", "b", "c", "d", "c"}));
  EXPECT_EQ(imported.rows[1].number, 9);
  EXPECT_EQ(Bytes(imported.rows[1].record),
            Stored(9, {" lead", "\x82\xC4\xB0", "\x01", "", "d", ""}));
}

TEST(BankCsvImportTest, SixtyCharactersFitHoweverManyBytesTheyTake) {
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "\u00E9";  // 120 bytes of UTF-8
  const bankedit::CsvImport imported =
      bankedit::ImportCsv("number,question,a,b,c,d,answer\r\n1," + sixty + ",a,b,c,d,\u2591\r\n");
  ASSERT_TRUE(imported.problems.empty()) << imported.problems.front().what;
  ASSERT_EQ(imported.rows.size(), 1U);
  EXPECT_EQ(imported.rows[0].record.FieldText(Field::QuestionText), std::string(60, '\x82'));
  EXPECT_EQ(imported.rows[0].record.FieldText(Field::CorrectAnswer), "\xB0");
}

// Rows land in their records and nothing else changes; a bank that ends before record 500 is
// first laid out as the list maker lays out a new one: a record cut short completed with the zero
// bytes it reads as, then the list maker's empty slots to record 501.
TEST(BankCsvImportTest, RowsLandInTheirRecordsAndNothingElseChanges) {
  const bankedit::CsvImport imported =
      bankedit::ImportCsv("number,question,a,b,c,d,answer\r\n2,Q,a,b,c,d,A\r\n6,R,a,b,c,d,B\r\n");
  ASSERT_EQ(imported.rows.size(), 2U);
  const std::string list = bankedit::NewBlankList();
  const std::string two = Stored(2, {"Q", "a", "b", "c", "d", "A"});
  const std::string six = Stored(6, {"R", "a", "b", "c", "d", "B"});
  const std::string x(RecordSize, 'x');
  // Records 1 to 6 as the rows leave them, after records 1, 3 and 4 of `before`.
  const auto with_rows = [&](std::string_view record_4, std::string_view record_5) {
    return x + two + x + std::string(record_4) + std::string(record_5) + six;
  };
  struct Case {
    const char* name;
    std::string bank;
    std::string expected;
  };
  const std::string long_bank(500 * RecordSize + 100, 'x');
  const Case cases[] = {
      {"three records and 100 bytes", std::string(3 * RecordSize + 100, 'x'),
       with_rows(std::string(100, 'x') + std::string(203, '\0'),
                 list.substr(4 * RecordSize, RecordSize)) +
           list.substr(6 * RecordSize)},
      {"empty", "",
       list.substr(0, RecordSize) + two + list.substr(2 * RecordSize, 3 * RecordSize) + six +
           list.substr(6 * RecordSize)},
      {"500 records and 100 bytes", long_bank, with_rows(x, x) + long_bank.substr(6 * RecordSize)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bankedit::UpdateBank(c.bank, imported.rows, bankedit::UpdateMode::Import).bytes,
              c.expected);
  }
}

// Each problem (and warning) an import reports, as "LINE:COLUMN: what", the text fed in pieces of
// `piece` bytes.
std::vector<std::string> Reported(std::string_view csv, std::size_t piece) {
  bankedit::CsvImporter importer;
  for (std::size_t at = 0; at < csv.size(); at += piece) importer.Feed(csv.substr(at, piece));
  const bankedit::CsvImport imported = importer.Finish();
  std::vector<std::string> lines;
  const auto add = [&lines](const bankedit::CsvProblem& p, std::string_view kind) {
    lines.push_back(std::to_string(p.line) + ":" + std::to_string(p.column) + ": " +
                    std::string(kind) + p.what);
  };
  for (const bankedit::CsvProblem& warning : imported.warnings) add(warning, "warning: ");
  for (const bankedit::CsvProblem& problem : imported.problems) add(problem, "");
  if (imported.problems.empty()) {
    const bankedit::BankUpdate update =
        bankedit::UpdateBank(bankedit::NewBlankList(), imported.rows, bankedit::UpdateMode::Import);
    for (const bankedit::CsvProblem& warning : update.warnings) add(warning, "warning: ");
  }
  return lines;
}

// Lines end at LF, CR LF or a lone CR, inside quotes too; columns count characters, not bytes; a
// byte-order mark is no character; a problem is at the start of its field (its opening quote).
TEST(BankCsvImportTest, ProblemsAreAtTheLineAndColumnOfTheirField) {
  struct Case {
    const char* name;
    std::string csv;
    std::vector<std::string> reported;
  };
  const std::string header = "number,question,a,b,c,d,answer";
  const Case cases[] = {
      {"after a lone CR",
       header + "\rx,Q,A,B,C,D,A\r",
       {"2:1: the number must be a whole number from 1 to 500, not \"x\""}},
      {"CR LF ends one line",
       header + "\r\n1,Q,A,B,C,D,A\r\n1,Q,A,B,C,D,A\r\n",
       {"3:1: number 1 is given twice (first on line 2)"}},
      {"blank lines of every line end",
       header + "\n\n\r\n\r5,Q,A,B,C,D,AB\n",
       {"5:13: the answer is 2 characters long; 1 at most"}},
      {"characters of two bytes",
       header + "\r\n1,\u00C4\u00D6\u00DC\u00C4,\u2603,B,C,D,A\r\n",
       {"2:8: choice A holds U+2603, which code page 437 cannot hold"}},
      {"characters of two, three and four bytes",
       header + "\n1,\u00E9\u2500\u2591\u263A,\"x,y\",\U0001F600,C,D,A\n",
       {"2:14: choice B holds U+1F600, which code page 437 cannot hold"}},
      {"a byte-order mark",
       "\xEF\xBB\xBFnumber,\"question\"x,a,b,c,d,answer\n",
       {"1:8: broken quoting: text after a closing quote"}},
      {"line breaks inside quotes",
       header + "\r\n1,\"Q\r\nQQ\",\u2603,B,C,D,A\r\n2,\"a\rb\nc\",A,B,C,D,A\r\nx,Q,A,B,C,D,A",
       {"2:3: line break inside the question",
        "3:5: choice A holds U+2603, which code page 437 cannot hold",
        "4:3: line break inside the question",
        "7:1: the number must be a whole number from 1 to 500, not \"x\""}},
      {"broken quoting, at the field",
       header + "\n1,Q\"x,A,B,C,D,A\n\u00E9,\"open",
       {"2:3: broken quoting: a double quote inside a field that does not start with one",
        "3:3: broken quoting: a quoted field has no closing quote"}},
      {"fields too many or too few",
       header + "\n1,Q,A,B,C,D,A,,x\n\u00E9\u00E9\n",
       {"2:16: the row has 9 fields; 7 are expected", "3:1: the row has 1 field; 7 are expected"}},
      // Columns the header names past the seven are not read, their fields in any row ignored;
      // a field past them is one too many.
      {"columns past the seven",
       header + ",\"notes\"\n1,Q,A,B,C,D,A,anything\n2,R,A,B,C,D,A,,x\n",
       {"1:32: warning: column 8 \"notes\" is not kept in the bank",
        "3:16: the row has 9 fields; 8 are expected"}},
      {"many columns past the seven, one without a name",
       header + ",a\x1b,,c,d,e,f,g\n1,Q,A,B,C,D,A,1,2,3,4,5,6,7\n",
       {"1:32: warning: columns 8 \"a\\x1B\", 10 \"c\", 11 \"d\", 12 \"e\", 13 \"f\" and 1 "
        "more are not kept in the bank"}},
      // A number format of the sheet may add a fraction of zeros.
      {"whole numbers with a fraction of zeros",
       header + "\n1.0,Q,A,B,C,D,A\n 12.00 ,R,A,B,C,D,B\n3.,S,A,B,C,D,C\n4.01,T,A,B,C,D,D\n"
                ".0,U,A,B,C,D,A\n1 .0,V,A,B,C,D,A\n",
       {"5:1: the number must be a whole number from 1 to 500, not \"4.01\"",
        "6:1: the number must be a whole number from 1 to 500, not \".0\"",
        "7:1: the number must be a whole number from 1 to 500, not \"1 .0\""}},
      {"warnings, one at the end of the text",
       header + "\r1,Q,,B,C,D,A\r2,R,A,B,C,D,",
       {"2:5: warning: choice A is blank",
        "3:13: warning: correct answer is blank, not A, B, C or D"}},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, c.csv.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      EXPECT_EQ(Reported(c.csv, piece), c.reported);
    }
  }
}

TEST(BankCsvImportTest, ANewListIsTheListMakersOwn) {
  const std::string list = bankedit::NewBlankList();
  ASSERT_EQ(list.size(), 501 * RecordSize);
  for (int n : {1, 2, 256, 501}) {
    std::string expected(RecordSize, '\0');
    expected[0] = static_cast<char>(n & 0xFF);
    expected[1] = static_cast<char>(n >> 8);
    expected.replace(2, 60, std::string(60, ' '));
    EXPECT_EQ(list.substr(static_cast<std::size_t>(n - 1) * RecordSize, RecordSize), expected) << n;
  }
}

}  // namespace
}  // namespace testkit
