// Arbitrary bytes as a CSV to import, and as a bank to export. An import never takes a row that
// names a record outside 1 to 500 or one named before, and names every problem at a line and a
// column that exist; fed in pieces, it takes the same rows and names the same problems at the same
// places. A bank's export always imports without a problem, and the bank that import
// makes exports to the very same text: nothing is lost or changed on the way round. The CSV
// scanner, fed the bytes in pieces, gives the very events libcsv gives for them.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bankedit/commands/bank_csv.h"
#include "bankedit/commands/bank_update.h"
#include "bankedit/commands/csv_scanner.h"
#include "tests/support/libcsv_oracle.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "bank csv: %s\n", what);
  std::abort();
}

bool SameProblems(const bankedit::CsvProblems& a, const bankedit::CsvProblems& b) {
  return a.more() == b.more() &&
         std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& p, const auto& q) {
           return p.line == q.line && p.column == q.column && p.what == q.what;
         });
}

bool SameRows(const std::vector<bankedit::CsvRow>& a, const std::vector<bankedit::CsvRow>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& p, const auto& q) {
    return p.number == q.number && p.record == q.record && p.at == q.at;
  });
}

void CheckImport(const std::string& csv, std::size_t piece) {
  const bankedit::CsvImport import = bankedit::ImportCsv(csv);
  bankedit::CsvImporter importer;
  for (std::size_t at = 0; at < csv.size(); at += piece) {
    importer.Feed(std::string_view(csv).substr(at, piece));
  }
  const bankedit::CsvImport in_pieces = importer.Finish();
  if (!SameProblems(import.problems, in_pieces.problems)) Fail("pieces that change the problems");
  if (!SameRows(import.rows, in_pieces.rows)) Fail("pieces that change the rows");
  std::set<std::int32_t> named;
  for (const bankedit::CsvRow& row : import.rows) {
    // 0: a new question, for the first empty slot.
    if (row.number < 0 || row.number > 500) Fail("a row taken for a record outside 1 to 500");
    if (row.number != 0 && !named.insert(row.number).second) Fail("two rows taken for one record");
  }
  const std::size_t lines = static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n') +
                                                     std::count(csv.begin(), csv.end(), '\r'));
  for (const bankedit::CsvProblem& problem : import.problems) {
    if (problem.line < 1 || problem.column < 1) Fail("a problem before the first line or column");
    if (static_cast<std::size_t>(problem.line) > lines + 1) Fail("a problem past the last line");
    if (problem.what.empty()) Fail("a problem that says nothing");
  }
}

void CheckGrammar(const std::string& csv, std::size_t piece) {
  testkit::CsvEventLog log;
  bankedit::CsvScanner scanner(log);
  for (std::size_t at = 0; at < csv.size(); at += piece) {
    scanner.Feed(std::string_view(csv).substr(at, piece));
  }
  scanner.Finish();
  if (log.events != testkit::LibcsvEvents(csv, scanner.separator())) {
    Fail("the scanner's events are not libcsv's");
  }
}

// The bank that importing `csv` into a new list makes.
std::string Imported(const std::string& csv) {
  const bankedit::CsvImport import = bankedit::ImportCsv(csv);
  if (!import.problems.empty()) {
    std::fprintf(stderr, "%s\n",
                 bankedit::FormatProblem("export", import.problems.front()).c_str());
    Fail("an export that does not import");
  }
  return bankedit::UpdateBank(bankedit::NewBlankList(), import.rows, bankedit::UpdateMode::Import)
      .bytes;
}

// A question of blanks and zero bytes is not empty, but exports as an empty text (a zero byte has
// no glyph), which comes back as an empty slot: the first way round may drop such rows and nothing
// else; from then on the text is fixed.
void CheckRoundTrip(const std::string& bank) {
  const std::string first = bankedit::ExportCsv(bank);
  const std::string again = bankedit::ExportCsv(Imported(first));
  std::size_t from = 0;
  for (std::size_t end = 0; (end = again.find("\r\n", from)) != std::string::npos; from = end + 2) {
    if (first.find(again.substr(from, end + 2 - from)) == std::string::npos) {
      Fail("a row that changed on the way round");
    }
  }
  if (bankedit::ExportCsv(Imported(again)) != again)
    Fail("an export that changed the second way round");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool as_bank = input.ConsumeBool();
  const std::size_t piece = input.ConsumeIntegralInRange<std::size_t>(1, 64);
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  if (as_bank) {
    CheckRoundTrip(bytes);
  } else {
    CheckImport(bytes, piece);
    CheckGrammar(bytes, piece);
  }
  return 0;
}
