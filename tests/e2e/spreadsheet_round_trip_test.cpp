// The whole-bank commands with a real spreadsheet program between them: the bank exported, taken
// into the spreadsheet's own format and saved back as CSV by gnumeric's converter (ssconvert, in
// its own dialect: LF line ends, commas for an empty row), edited there as a sysop would, then
// checked and put back with --replace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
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

// Texts a sheet keeps as they are (no number that could lose a leading zero, no date).
std::string Bank() {
  std::string bank;
  const std::array<std::array<std::string_view, 6>, 6> questions = {{
      {"Capital of France?", "Paris", "Lyon", "Nice", "Lille", "A"},
      {"Say \"cheese\", please", "a, b", "c", "d", "e", "B"},
      {"  Two blanks before", "x", "y", "z", "w", "C"},
      {"\x01 smiles, \x82t\x82 too", "\x1b arrow", "\xb0\xdb blocks", "q", "r", "D"},
      {"Fifth", "five", "cinq", "f\xfcnf", "cinco", "a"},
      {"Sixth", "six", "sechs", "seis", "sei", "b"},
  }};
  for (std::size_t i = 0; i < questions.size(); ++i) {
    bank += Filled(static_cast<std::int16_t>(i + 1), questions[i]);
  }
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

}  // namespace
}  // namespace testkit
