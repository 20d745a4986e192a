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
  for (const bankedit::CsvProblem& warning : imported.header_warnings) add(warning, "warning: ");
  for (const bankedit::CsvProblem& problem : imported.problems) add(problem, "");
  if (imported.problems.empty()) {
    for (const bankedit::CsvProblem& warning : imported.warnings) add(warning, "warning: ");
    const bankedit::BankUpdate update =
        bankedit::UpdateBank(bankedit::NewBlankList(), imported.rows, bankedit::UpdateMode::Import);
    for (const bankedit::CsvProblem& warning : update.warnings) add(warning, "warning: ");
  }
  return lines;
}

std::string NotUtf8(std::string_view probably, std::string_view charset) {
  return "this file is not UTF-8 (" + std::string(probably) +
         "): save it as \"CSV UTF-8\", or give --charset " + std::string(charset);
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
      // A file that is not UTF-8 is one problem, at its first bad byte, not one for each field.
      {"a UTF-16 byte-order mark, little-endian",
       std::string("\xFF\xFEn\0u\0", 6),
       {"1:1: " + NotUtf8("UTF-16, by its byte-order mark", "UTF-16")}},
      {"a UTF-16 byte-order mark, big-endian",
       "\xFE\xFF",
       {"1:1: " + NotUtf8("UTF-16, by its byte-order mark", "UTF-16")}},
      {"a UTF-32 byte-order mark, little-endian",
       std::string("\xFF\xFE\0\0n\0\0\0", 8),
       {"1:1: " + NotUtf8("UTF-32, by its byte-order mark", "UTF-32")}},
      {"a UTF-32 byte-order mark, big-endian",
       std::string("\0\0\xFE\xFF\0\0\0n", 8),
       {"1:1: " + NotUtf8("UTF-32, by its byte-order mark", "UTF-32")}},
      {"Windows-1252 in line 2, after a mark and a character of two bytes",
       "\xEF\xBB\xBF" + header + "\r\n1,\u00E9\xE9t\xE9,\xE0,B,C,D,A\r\n",
       {"2:4: " + NotUtf8("probably Windows-1252", "WINDOWS-1252")}},
      {"Windows-1252 in line 1, after a mark",
       "\xEF\xBB\xBFnum\xE9",
       {"1:4: " + NotUtf8("probably Windows-1252", "WINDOWS-1252")}},
      {"a character cut off by the end of the text",
       header + "\r1,Q,\xE2\x94",
       {"2:5: " + NotUtf8("probably Windows-1252", "WINDOWS-1252")}},
      {"UTF-8 that goes wrong after a line inside quotes",
       header + "\n1,\"Q\r\n\u2500\xC3(\"",
       {"3:2: " + NotUtf8("probably Windows-1252", "WINDOWS-1252")}},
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

// What word processors type for quotes, dashes, an ellipsis and narrow blanks is stored as its
// plain form, with a warning for each character in each field; the plain form counts toward the
// 60 characters.
TEST(BankCsvImportTest, TypographicLookAlikesAreStoredPlainWithAWarning) {
  struct Case {
    const char* name;
    std::string question;  // the question field as written
    std::string stored;    // its text as stored, or "" when refused
    std::vector<std::string> reported;
  };
  const auto becomes = [](std::string_view ch, std::string_view code, std::string_view plain) {
    return "2:3: warning: the question holds \"" + std::string(ch) + "\" (" + std::string(code) +
           "), which becomes \"" + std::string(plain) + "\" in code page 437";
  };
  const std::string fifty_seven(57, 'x');
  const Case cases[] = {
      {"curly apostrophes",
       "\u2018tis Bob\u2019s",
       "'tis Bob's",
       {becomes("\u2018", "U+2018", "'"), becomes("\u2019", "U+2019", "'")}},
      {"curly quotes, each named once",
       "\u201Ca\u201D \u201Cb\u201D",
       "\"a\" \"b\"",
       {becomes("\u201C", "U+201C", "\""), becomes("\u201D", "U+201D", "\"")}},
      {"dashes and the minus sign",
       "1\u20132\u20143\u22124",
       "1-2-3-4",
       {becomes("\u2013", "U+2013", "-"), becomes("\u2014", "U+2014", "-"),
        becomes("\u2212", "U+2212", "-")}},
      {"thin and hair spaces, the no-break space kept",
       "a\u2009b\u200Ac\u00A0d",
       "a b c\xFF"
       "d",
       {becomes("\u2009", "U+2009", " "), becomes("\u200A", "U+200A", " ")}},
      {"an ellipsis that makes 60",
       fifty_seven + "\u2026",
       fifty_seven + "...",
       {becomes("\u2026", "U+2026", "...")}},
      {"an ellipsis that makes 61",
       fifty_seven + "x\u2026",
       "",
       {"2:3: the question is 61 characters long; 60 at most"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string csv = Header + "1," + c.question + ",a,b,c,d,A\r\n";
    EXPECT_EQ(Reported(csv, csv.size()), c.reported);
    EXPECT_EQ(Reported(csv, 1), c.reported);
    const bankedit::CsvImport imported = bankedit::ImportCsv(csv);
    if (c.stored.empty()) {
      EXPECT_TRUE(imported.rows.empty());
    } else {
      ASSERT_EQ(imported.rows.size(), 1U);
      EXPECT_EQ(imported.rows[0].record.FieldText(Field::QuestionText),
                c.stored + std::string(60 - c.stored.size(), ' '));  // padded as the adder pads
    }
  }
}

// A character code page 437 cannot hold is shown beside its code, but a control or format
// character only by its code; the "Ã" or "Â" a UTF-8 text read as Windows-1252 leaves before
// another character says so.
TEST(BankCsvImportTest, ARefusedCharacterIsShownUnlessItIsAControlOrFormatOne) {
  struct Case {
    std::string field;
    std::string named;
    bool wrong_set = false;
  };
  const std::string wrong_set =
      ": the sheet was probably opened in the wrong character set; open the CSV as UTF-8";
  const Case cases[] = {
      {"\u20AC", "\"\u20AC\" (U+20AC)"},
      {"\u0101x", "\"\u0101\" (U+0101)"},
      {"\x1B[2J", "U+001B"},
      {"\u202Eevil", "U+202E"},
      {"\u200B", "U+200B"},
      {"\u00AD", "U+00AD"},
      {"\u0085", "U+0085"},
      {"\u2028", "U+2028"},
      {"caf\u00C3\u00A9", "\"\u00C3\" (U+00C3)", true},
      {"\u00C2\u00A3 5", "\"\u00C2\" (U+00C2)", true},
      {"\u00C3x", "\"\u00C3\" (U+00C3)"},
      {"\u00C3x\u00A9", "\"\u00C3\" (U+00C3)"},
      {"\u00C3\t", "\"\u00C3\" (U+00C3)"},
      {"\u00C3", "\"\u00C3\" (U+00C3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string csv = Header + "1,Q,\"" + c.field + "\",b,c,d,A\r\n";
    const std::vector<std::string> expected = {"2:5: choice A holds " + c.named +
                                               ", which code page 437 cannot hold" +
                                               (c.wrong_set ? wrong_set : "")};
    EXPECT_EQ(Reported(csv, csv.size()), expected);
    EXPECT_EQ(Reported(csv, 1), expected);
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
