// The bank as CSV: the exported text to the byte, and a full bank there and back.
#include "bankedit/commands/bank_csv.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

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
