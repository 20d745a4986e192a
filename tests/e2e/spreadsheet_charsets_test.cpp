// What spreadsheets save in other character sets, on the real binary: the same sheet saved as
// UTF-8, as Windows-1252 ("Text CSV" on a Western Windows machine), as UTF-16 ("Unicode text")
// and as UTF-8 after it was opened as Windows-1252. The files in sheets/ were made from
// sheets/utf-8.csv with iconv (sheets/README).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/headless_run.h"
#include "tests/support/temp_dir.h"

namespace testkit {
namespace {

namespace fs = std::filesystem;

const fs::path Sheets = fs::path(__FILE__).parent_path() / "sheets";

HeadlessResult Bankedit(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), BANKEDIT_PATH);
  ChildSpec child;
  child.argv = std::move(args);
  child.cwd = dir.str();
  return HeadlessRun(child, {});
}

// `sheet` copied into `dir` and imported into a bank that is not there yet, with `options`.
HeadlessResult Import(const TempDir& dir, const std::string& sheet,
                      std::vector<std::string> options = {}) {
  fs::remove(dir / "QUESTION.DAT");
  fs::copy_file(Sheets / sheet, dir / sheet, fs::copy_options::overwrite_existing);
  options.insert(options.begin(), {"--import", sheet});
  return Bankedit(dir, options);
}

std::string NotUtf8(std::string_view at, std::string_view probably, std::string_view charset) {
  return std::string(at) + ": this file is not UTF-8 (" + std::string(probably) +
         "): save it as \"CSV UTF-8\", or give --charset " + std::string(charset) + "\n";
}

// Each sheet in another set is refused with the one line that says how to read it, and read with
// --charset it makes the bank the UTF-8 sheet makes, with the same warnings.
TEST(SpreadsheetCharsetTest, EachSetIsNamedAndReadWithCharset) {
  const TempDir dir;
  const HeadlessResult utf8 = Import(dir, "utf-8.csv");
  ASSERT_EQ(utf8.status, ProcessStatus::Exited(0)) << utf8.err;
  const std::string bank = dir.Read("QUESTION.DAT");
  // The quotes, the apostrophe and the dash of line 4, stored plain.
  EXPECT_EQ(utf8.err,
            "utf-8.csv:4:3: warning: the question holds \"\u2019\" (U+2019), which becomes \"'\" "
            "in code page 437\n"
            "utf-8.csv:4:3: warning: the question holds \"\u201C\" (U+201C), which becomes \"\"\" "
            "in code page 437\n"
            "utf-8.csv:4:3: warning: the question holds \"\u201D\" (U+201D), which becomes \"\"\" "
            "in code page 437\n"
            "utf-8.csv:4:3: warning: the question holds \"\u2013\" (U+2013), which becomes \"-\" "
            "in code page 437\n");

  struct Case {
    std::string sheet;
    std::string refused;
    std::string charset;
  };
  const Case cases[] = {
      {"windows-1252.csv", NotUtf8("windows-1252.csv:3:6", "probably Windows-1252", "WINDOWS-1252"),
       "WINDOWS-1252"},
      {"utf-16.csv", NotUtf8("utf-16.csv:1:1", "UTF-16, by its byte-order mark", "UTF-16"),
       "UTF-16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    HeadlessResult ran = Import(dir, c.sheet);
    EXPECT_EQ(ran.status, ProcessStatus::Exited(1));
    EXPECT_EQ(ran.err, c.refused);
    EXPECT_FALSE(fs::exists(dir / "QUESTION.DAT"));

    ran = Import(dir, c.sheet, {"--charset", c.charset});
    EXPECT_EQ(ran.status, ProcessStatus::Exited(0)) << ran.err;
    std::string err = utf8.err;
    for (std::size_t at = 0; (at = err.find("utf-8.csv", at)) != std::string::npos;)
      err.replace(at, 9, c.sheet);
    EXPECT_EQ(ran.err, err);
    EXPECT_TRUE(dir.Read("QUESTION.DAT") == bank);

    ran = Import(dir, c.sheet, {"--charset", c.charset, "--strict"});
    EXPECT_EQ(ran.status, ProcessStatus::Exited(1));
    EXPECT_FALSE(fs::exists(dir / "QUESTION.DAT"));
  }
}

// A UTF-8 sheet opened as Windows-1252 and saved back: each field's "Ã" or "Â" says so.
TEST(SpreadsheetCharsetTest, UTF8OpenedAsWindows1252IsNamed) {
  const TempDir dir;
  const HeadlessResult ran = Import(dir, "utf-8-read-as-windows-1252.csv");
  EXPECT_EQ(ran.status, ProcessStatus::Exited(1));
  const std::string hint =
      ", which code page 437 cannot hold: the sheet was probably opened in the wrong character "
      "set; open the CSV as UTF-8\n";
  const std::string at = "utf-8-read-as-windows-1252.csv:3:";
  EXPECT_EQ(ran.err, at + "3: the question holds \"\u00C3\" (U+00C3)" + hint + at +
                         "18: choice A holds \"\u00C3\" (U+00C3)" + hint + at +
                         "24: choice B holds \"\u00C3\" (U+00C3)" + hint + at +
                         "34: choice D holds \"\u00C2\" (U+00C2)" + hint);
  EXPECT_FALSE(fs::exists(dir / "QUESTION.DAT"));
}

// The bank exported in Windows-1252 is what that sheet holds, and comes back as it was.
TEST(SpreadsheetCharsetTest, ExportedInWindows1252) {
  const TempDir dir;
  ASSERT_EQ(Import(dir, "utf-8.csv").status, ProcessStatus::Exited(0));
  const std::string bank = dir.Read("QUESTION.DAT");
  HeadlessResult ran = Bankedit(dir, {"--export", "out.csv", "--charset", "WINDOWS-1252"});
  EXPECT_EQ(ran.status, ProcessStatus::Exited(0)) << ran.err;
  const std::string csv = dir.Read("out.csv");
  EXPECT_NE(csv.find("Caf\xE9 or th\xE9?"), std::string::npos) << csv;
  ran = Bankedit(dir, {"--import", "out.csv", "--charset", "WINDOWS-1252"});
  EXPECT_EQ(ran.status, ProcessStatus::Exited(0)) << ran.err;
  EXPECT_TRUE(dir.Read("QUESTION.DAT") == bank);
}

}  // namespace
}  // namespace testkit
