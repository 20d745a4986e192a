// The whole-bank commands with a real spreadsheet program between them: the bank exported, taken
// into the spreadsheet's own format and saved back as CSV by gnumeric's converter (ssconvert, in
// its own dialect: LF line ends, commas for an empty row), edited there as a sysop would, then
// checked and put back with --replace. Then texts a spreadsheet reads as numbers, through
// gnumeric and LibreOffice Calc opened each way a sysop may open the CSV, and through what each
// wrote, kept here, so that they run where neither is installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "bankedit/commands/bank_update.h"
#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/headless_run.h"
#include "tests/support/temp_dir.h"

namespace testkit {
namespace {

namespace fs = std::filesystem;

constexpr const char* Converter = "/usr/bin/ssconvert";

HeadlessResult Run(const TempDir& dir, std::vector<std::string> argv) {
  ChildSpec child;
  child.argv = std::move(argv);
  child.cwd = dir.str();
  child.env["HOME"] = dir.str();  // the converter keeps its settings there
  return HeadlessRun(child, {});
}

HeadlessResult Bankedit(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), BANKEDIT_PATH);
  return Run(dir, std::move(args));
}

// `csv` through the spreadsheet's own format and back: what the spreadsheet saves as CSV.
std::string ThroughTheSpreadsheet(const TempDir& dir, const std::string& csv) {
  dir.Write("sheet.csv", csv);
  fs::remove(dir / "sheet.xlsx");
  const HeadlessResult in = Run(dir, {Converter, "sheet.csv", "sheet.xlsx"});
  EXPECT_EQ(in.status, ProcessStatus::Exited(0)) << in.err;
  const HeadlessResult out = Run(dir, {Converter, "sheet.xlsx", "saved.csv"});
  EXPECT_EQ(out.status, ProcessStatus::Exited(0)) << out.err;
  return dir.Read("saved.csv");
}

// Records 1 on, each holding its row of texts.
std::string Questions(std::initializer_list<std::array<std::string_view, 6>> questions) {
  std::string bank;
  std::int16_t n = 0;
  for (const auto& texts : questions) bank += Filled(++n, texts);
  return bank;
}

// Texts a sheet keeps as they are (no number that could lose a leading zero, no date).
std::string Bank() {
  std::string bank = Questions({
      {"Capital of France?", "Paris", "Lyon", "Nice", "Lille", "A"},
      {"Say \"cheese\", please", "a, b", "c", "d", "e", "B"},
      {"  Two blanks before", "x", "y", "z", "w", "C"},
      {"\x01 smiles, \x82t\x82 too", "\x1b arrow", "\xb0\xdb blocks", "q", "r", "D"},
      {"Fifth", "five", "cinq", "f\xfcnf", "cinco", "a"},
      {"Sixth", "six", "sechs", "seis", "sei", "b"},
  });
  for (int n = 7; n <= 501; ++n) bank += BlankRecord(n);
  return bank;
}

std::string ReplaceLine(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(SpreadsheetRoundTrip, TheBankComesBackAsTheSheetShowsIt) {
  ASSERT_TRUE(fs::exists(Converter))
      << "ssconvert (Debian's gnumeric) is missing; .ci/run installs it";
  const TempDir dir;
  const std::string bank = Bank();
  dir.Write("QUESTION.DAT", bank);
  ASSERT_EQ(Bankedit(dir, {"--export", "bank.csv"}).status, ProcessStatus::Exited(0));
  const std::string exported = dir.Read("bank.csv");

  // Unchanged, the sheet's own CSV gives back the very bank: every question, byte for byte.
  const std::string saved = ThroughTheSpreadsheet(dir, exported);
  ASSERT_NE(saved, exported) << "the spreadsheet writes a dialect of its own (LF line ends)";
  dir.Write("saved.csv", saved);
  HeadlessResult r = Bankedit(dir, {"--replace", "saved.csv"});
  ASSERT_EQ(r.status, ProcessStatus::Exited(0)) << r.err;
  EXPECT_EQ(r.out, "saved.csv: 6 questions written\n");
  EXPECT_EQ(dir.Read("QUESTION.DAT").substr(0, 6 * RecordSize), bank.substr(0, 6 * RecordSize));
  ASSERT_EQ(Bankedit(dir, {"--export", "again.csv"}).status, ProcessStatus::Exited(0));
  EXPECT_EQ(dir.Read("again.csv"), exported);

  // Edited in the sheet: a text changed, the fourth question's row deleted, the sixth question's
  // text emptied, an empty row left between the rows, a new question without a number; saved as
  // CSV again.
  std::string edited = ReplaceLine(saved, "Fifth,", "Fifth and changed,");
  edited = ReplaceLine(edited, "\n6,Sixth,", "\n6,,");
  const std::size_t fourth = edited.find("\n4,");
  ASSERT_NE(fourth, std::string::npos);
  edited.erase(fourth + 1, edited.find('\n', fourth + 1) - fourth);
  edited = ReplaceLine(edited, "\n6,", "\n\n6,");
  edited += ",A new one,n,e,w,!,C\n";
  const std::string sheet = ThroughTheSpreadsheet(dir, edited);
  EXPECT_NE(sheet.find("\n,,,,,,\n"), std::string::npos) << "the empty row as the sheet saves it";
  dir.Write("sheet.csv", sheet);
  r = Bankedit(dir, {"--replace", "sheet.csv"});
  ASSERT_EQ(r.status, ProcessStatus::Exited(0)) << r.err;
  EXPECT_EQ(r.err, "");
  // The deleted question's slot is the first empty one: the new question takes it.
  EXPECT_EQ(r.out,
            "sheet.csv: 5 questions written (1 new, into slot 4); 1 question of the bank not in "
            "the sheet, slot 4 refilled by a new one; 1 slot emptied\n");
  const std::string now = dir.Read("QUESTION.DAT");
  EXPECT_EQ(now.substr(0, 3 * RecordSize), bank.substr(0, 3 * RecordSize));
  EXPECT_EQ(now.substr(3 * RecordSize, RecordSize),
            Filled(4, {"A new one", "n", "e", "w", "!", "C"}));
  EXPECT_EQ(now.substr(4 * RecordSize, RecordSize),
            Filled(5, {"Fifth and changed", "five", "cinq", "f\xfcnf", "cinco", "a"}));
  bankedit::QuestionRecord emptied = bankedit::EmptySlot(6);
  for (const auto& [field, text] : {std::pair{bankedit::Field::ChoiceA, "six"},
                                    {bankedit::Field::ChoiceB, "sechs"},
                                    {bankedit::Field::ChoiceC, "seis"},
                                    {bankedit::Field::ChoiceD, "sei"},
                                    {bankedit::Field::CorrectAnswer, "b"}}) {
    emptied.StoreField(field, text);
  }
  EXPECT_EQ(now.substr(5 * RecordSize, RecordSize),
            std::string(reinterpret_cast<const char*>(emptied.bytes().data()), RecordSize));
  const HeadlessResult checked = Bankedit(dir, {"--check"});
  EXPECT_EQ(checked.status, ProcessStatus::Exited(0)) << checked.out;
  EXPECT_EQ(checked.out, "5 questions, 495 empty slots, 0 problems\n");
}

constexpr const char* Calc = "/usr/bin/soffice";

// Texts a spreadsheet opened with its default column types takes for numbers, and a semicolon
// that LibreOffice's default separators would split at.
std::string NumbersBank() {
  return Questions({
      {"Numbers?", "007", "0042", "1e5", "1E3", "A"},
      {"More", "2.5e10", "1.50", "1,000", "+44", "B"},
      {"c; d", "12345678901234567890", "x", "y", "z", "C"},
  });
}

// What each spreadsheet saved, as the versions the project was tried with wrote it.
constexpr std::string_view GnumericSaved =
    "number,question,a,b,c,d,answer\n"
    "1,Numbers?,7,42,100000,1000,A\n"
    "2,More,25000000000,1.5,1000,44,B\n"
    "3,\"c; d\",12345678901234567890,x,y,z,C\n";
constexpr std::string_view CalcSaved =
    "\"number\",\"question\",\"a\",\"b\",\"c\",\"d\",\"answer\"\n"
    "1,\"Numbers?\",7,42,1.00E+05,1.00E+03,\"A\"\n"
    "2,\"More\",2.50E+10,1.5,1000,44,\"B\"\n"
    "3,\"c; d\",1.23456789012346E+019,\"x\",\"y\",\"z\",\"C\"\n";
constexpr std::string_view CalcSavedAsText =
    "\"number\",\"question\",\"a\",\"b\",\"c\",\"d\",\"answer\"\n"
    "1,\"Numbers?\",\"007\",\"0042\",\"1e5\",\"1E3\",\"A\"\n"
    "2,\"More\",\"2.5e10\",\"1.50\",\"1,000\",\"+44\",\"B\"\n"
    "3,\"c; d\",\"12345678901234567890\",\"x\",\"y\",\"z\",\"C\"\n";

// The exported CSV opened in LibreOffice Calc with the CSV filter options `in`, saved as UTF-8 CSV.
std::string ThroughCalc(const TempDir& dir, const std::string& csv, const std::string& in) {
  dir.Write("calc.csv", csv);
  fs::remove_all(dir / "out");
  const HeadlessResult r =
      Run(dir, {Calc, "--headless", "--infilter=CSV:" + in, "--convert-to",
                "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", "out", "calc.csv"});
  EXPECT_EQ(r.status, ProcessStatus::Exited(0)) << r.err;
  return dir.Read("out/calc.csv");
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The saved sheet put back with --replace: every field comes back as it was, or its change is
// a warning that quotes both texts; under --strict such a change refuses it, the bank untouched.
void ExpectExactOrWarned(const TempDir& dir, const std::string& saved, bool exact) {
  const std::string bank = NumbersBank();
  dir.Write("saved.csv", saved);
  dir.Write("QUESTION.DAT", bank);
  const HeadlessResult r = Bankedit(dir, {"--replace", "saved.csv"});
  ASSERT_EQ(r.status, ProcessStatus::Exited(0)) << r.err;
  const std::string now = dir.Read("QUESTION.DAT");
  std::size_t changed = 0;
  for (std::int32_t n = 1; n <= 3; ++n) {
    const bankedit::QuestionRecord before = bankedit::RecordOf(bank, n);
    const bankedit::QuestionRecord after = bankedit::RecordOf(now, n);
    for (const bankedit::RecordField& field : bankedit::RecordFields) {
      const std::string_view was = Trimmed(before.FieldView(field.field));
      const std::string_view is = Trimmed(after.FieldView(field.field));
      if (was == is) continue;
      ++changed;
      EXPECT_NE(r.err.find(std::string(bankedit::FieldMessageName(field.field)) + " is \"" +
                           std::string(is) + "\", but \"" + std::string(was) + "\" in the bank"),
                std::string::npos)
          << was << " became " << is << ", not named in:\n"
          << r.err;
    }
  }
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), static_cast<std::ptrdiff_t>(changed))
      << r.err;
  if (exact) {
    EXPECT_EQ(changed, 0U) << r.err;
  }
  dir.Write("QUESTION.DAT", bank);
  const HeadlessResult strict = Bankedit(dir, {"--replace", "saved.csv", "--strict"});
  EXPECT_EQ(strict.status, ProcessStatus::Exited(changed == 0 ? 0 : 1)) << strict.err;
  if (changed != 0) {
    EXPECT_EQ(dir.Read("QUESTION.DAT"), bank);
  }
}

TEST(SpreadsheetRoundTrip, ATextTakenForANumberComesBackOrIsNamed) {
  struct Sheet {
    const char* name;
    std::string_view saved;  // what the spreadsheet wrote
    const char* program;
    std::function<std::string(const TempDir&, const std::string&)> through;
    bool exact;
  };
  const Sheet sheets[] = {
      {"gnumeric, as it opens a CSV", GnumericSaved, Converter, ThroughTheSpreadsheet, false},
      // Comma, semicolon and tab are Calc's separators until a sysop changes them.
      {"Calc, its default separators and column types", CalcSaved, Calc,
       [](const TempDir& dir, const std::string& csv) {
         return ThroughCalc(dir, csv, "44/59/9,34,76,1");
       },
       false},
      {"Calc, \"Format quoted field as text\"", CalcSavedAsText, Calc,
       [](const TempDir& dir, const std::string& csv) {
         return ThroughCalc(dir, csv, "44,34,76,1,,0,true");
       },
       true},
      {"Calc, every column Text", "", Calc,
       [](const TempDir& dir, const std::string& csv) {
         return ThroughCalc(dir, csv, "44,34,76,1,1/2/2/2/3/2/4/2/5/2/6/2/7/2");
       },
       true},
  };
  const TempDir dir;
  dir.Write("QUESTION.DAT", NumbersBank());
  ASSERT_EQ(Bankedit(dir, {"--export", "bank.csv"}).status, ProcessStatus::Exited(0));
  const std::string exported = dir.Read("bank.csv");
  for (const Sheet& sheet : sheets) {
    SCOPED_TRACE(sheet.name);
    if (!sheet.saved.empty()) {
      SCOPED_TRACE("as it was saved");
      ExpectExactOrWarned(dir, std::string(sheet.saved), sheet.exact);
    }
    if (!fs::exists(sheet.program)) continue;  // .ci/run installs both
    SCOPED_TRACE("through the program");
    ExpectExactOrWarned(dir, sheet.through(dir, exported), sheet.exact);
  }
}

}  // namespace
}  // namespace testkit
