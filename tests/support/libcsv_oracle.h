// libcsv, which the program once read its CSV with, kept as an independent judge of the
// scanner's field grammar: both are run on the same bytes and their events compared.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bankedit/commands/csv_scanner.h"

namespace testkit {

// The scanner's events as text, positions left out: "field <bytes>" (the parts of its bytes
// joined), "row end", and "broken <what>"; a part of no bytes is an event of its own.
class CsvEventLog : public bankedit::CsvEvents {
 public:
  void FieldBytes(std::string_view bytes) override;
  void FieldEnd(bankedit::CsvPosition) override;
  void RowEnd() override;
  void RowBroken(bankedit::CsvPosition, std::string what) override;

  std::vector<std::string> events;

 private:
  std::string field_;  // the bytes of the field being read
};

// The events libcsv (strict, strict at the end, no byte a blank) gives for `text` with
// `separator`, read as the scanner reads: a leading byte-order mark dropped, and after broken
// quoting a fresh parser from the next line end.
std::vector<std::string> LibcsvEvents(std::string_view text, char separator);

}  // namespace testkit
