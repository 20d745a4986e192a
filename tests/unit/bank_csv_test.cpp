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
  EXPECT_EQ(bankedit::ExportCsv(bank), Header +
                                           "1,Who?,x,\"  lead\",\"a,b\",\"say \"\"hi\"\"\",B\r\n"
                                           "3,\u263A\u266A\u2190\u00A0\u00E9   end,,,,,\r\n");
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
  for (int n = 1; n <= 500; ++n) rows += std::to_string(n) + ",Q,,,,,\r\n";
  const std::string half = Stored(1, {"Half", "a", "b", "c", "d", "A"}).substr(0, 100);
  const Case cases[] = {
      {"an empty bank", "", Header},
      {"a list of blank slots", bankedit::NewBlankList(), Header},
      {"502 records", full, Header + rows},
      // The part of a record the file holds; the rest reads as zero bytes, shown as blanks.
      {"a partial record", half, Header + "1,Half,a,,,,\r\n"},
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

TEST(BankCsvImportTest, RowsLandInTheirRecordsAndNothingElseChanges) {
  std::string bank(3 * RecordSize + 100, 'x');
  const bankedit::CsvImport imported =
      bankedit::ImportCsv("number,question,a,b,c,d,answer\r\n2,Q,a,b,c,d,A\r\n6,R,a,b,c,d,B\r\n");
  ASSERT_EQ(imported.rows.size(), 2U);
  bank = bankedit::UpdateBank(bank, imported.rows, bankedit::UpdateMode::Import).bytes;
  ASSERT_EQ(bank.size(), 6 * RecordSize);
  EXPECT_EQ(bank.substr(0, RecordSize), std::string(RecordSize, 'x'));
  EXPECT_EQ(bank.substr(RecordSize, RecordSize), Stored(2, {"Q", "a", "b", "c", "d", "A"}));
  EXPECT_EQ(bank.substr(2 * RecordSize, RecordSize + 100), std::string(RecordSize + 100, 'x'));
  // Past the old end: zero bytes up to the row's record, as a write past the end leaves them.
  EXPECT_EQ(bank.substr(4 * RecordSize - 203, 203 + RecordSize),
            std::string(203 + RecordSize, '\0'));
  EXPECT_EQ(bank.substr(5 * RecordSize), Stored(6, {"R", "a", "b", "c", "d", "B"}));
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
       {"2:1: the number must be a whole number from 1 to 500"}},
      {"CR LF ends one line",
       header + "\r\n1,Q,A,B,C,D,A\r\n1,Q,A,B,C,D,A\r\n",
       {"3:1: number 1 is given twice (first on line 2)"}},
      {"blank lines of every line end",
       header + "\n\n\r\n\r5,Q,A,B,C,D,AB\n",
       {"5:13: the answer is 2 characters long; 1 at most"}},
      {"characters of two bytes",
       header + "\r\n1,\u00C4\u00D6\u00DC\u00C4,\u2603,B,C,D,A\r\n",
       {"2:8: choice A holds \"\u2603\" (U+2603), which code page 437 cannot hold"}},
      {"characters of two, three and four bytes",
       header + "\n1,\u00E9\u2500\u2591\u263A,\"x,y\",\U0001F600,C,D,A\n",
       {"2:14: choice B holds \"\U0001F600\" (U+1F600), which code page 437 cannot hold"}},
      {"a byte-order mark",
       "\xEF\xBB\xBFnumber,\"question\"x,a,b,c,d,answer\n",
       {"1:8: broken quoting: text after a closing quote"}},
      {"line breaks inside quotes",
       header + "\r\n1,\"Q\r\nQQ\",\u2603,B,C,D,A\r\n2,\"a\rb\nc\",A,B,C,D,A\r\nx,Q,A,B,C,D,A",
       {"2:3: line break inside the question",
        "3:5: choice A holds \"\u2603\" (U+2603), which code page 437 cannot hold",
        "4:3: line break inside the question",
        "7:1: the number must be a whole number from 1 to 500"}},
      {"broken quoting, at the field",
       header + "\n1,Q\"x,A,B,C,D,A\n\u00E9,\"open",
       {"2:3: broken quoting: a double quote inside a field that does not start with one",
        "3:3: broken quoting: a quoted field has no closing quote"}},
      {"fields too many or too few",
       header + "\n1,Q,A,B,C,D,A,,x\n\u00E9\u00E9\n",
       {"2:16: the row has 9 fields; 7 are expected", "3:1: the row has 1 fields; 7 are expected"}},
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
