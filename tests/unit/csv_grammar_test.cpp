// The scanner's field grammar against libcsv's on the same bytes: every event (each field's
// bytes, row ends, broken quoting and its message) the same, however the text is cut into pieces.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "bankedit/commands/csv_scanner.h"
#include "tests/support/libcsv_oracle.h"

namespace {

// The scanner's events for `text` fed in pieces of `piece` bytes; its separator into `separator`.
std::vector<std::string> ScannerEvents(std::string_view text, std::size_t piece, char& separator) {
  testkit::CsvEventLog log;
  bankedit::CsvScanner scanner(log);
  for (std::size_t at = 0; at < text.size(); at += piece) scanner.Feed(text.substr(at, piece));
  scanner.Finish();
  separator = scanner.separator();
  return log.events;
}

// Written with commas; each is also read with the comma replaced by a semicolon and by a tab.
const std::vector<std::string> TrickyTexts = {
    "",
    "a",
    "a,b",
    "a,b\n",
    "a,b\r\nc,d\r\n",
    "a,b\rc,d\r",
    "a,b\n\n\r\n\r\rc,d\n\n",
    "\n\r\na,b",
    ",",
    ",,\n,\n",
    "a,\n",
    "a,",
    "\"\"",
    "\"\",\"\"\n",
    "\"a\"\"b\",\"\"\"\"\n",
    "\"a,b\nc\r\nd\re\",f\n",
    "\"\"\"\"\"\"",
    "\"a\"",
    "\"a\"\r\n",
    "\"a\",",
    "\"a\"\"",
    "x,\"a",
    "x,\"a\nb\n",
    "x,\"a\"\"\n",
    "a\"b,c\nd,e\n",
    "x,\"a\"b,c\nd,e\n",
    "x,\"a\" ,c\nd\n",
    "x,\"a\"\"\"b\nd\n",
    "x, \"a\",c\nd\n",
    "a\"\n\"b\n",
    "a\"",
    "\"a\"b",
    "\"a\"\"b\"c\"\nok\n",
    " a , b \t,\t\n",
    "\xEF\xBB\xBF\"a\",b\n",
    "\xEF\xBB\xBF",
    "é─,░\"x\"\n",
    "a,b\nc\"d\re,f\r\ng,h",
    "1,\"Question 1, \"\"quoted\"\" and more\",A,B,C,D,B\r\n",
};

std::string WithSeparator(std::string text, char separator) {
  for (char& byte : text) {
    if (byte == ',') byte = separator;
  }
  return text;
}

TEST(CsvGrammarTest, EveryEventAsLibcsvGivesInPiecesOfEverySize) {
  for (const std::string& written : TrickyTexts) {
    for (const char separator : {',', ';', '\t'}) {
      const std::string text = WithSeparator(written, separator);
      for (std::size_t piece = 1; piece <= text.size() + 1; ++piece) {
        char chosen = 0;
        const std::vector<std::string> events = ScannerEvents(text, piece, chosen);
        EXPECT_EQ(events, testkit::LibcsvEvents(text, chosen))
            << "text: \"" << text << "\", pieces of " << piece;
      }
    }
  }
}

// A field longer than one gathered block, quoted and not, with doubled quotes and line ends,
// fed whole and in pieces that cut it anywhere.
TEST(CsvGrammarTest, LongFieldsAsLibcsvGivesThem) {
  const std::string long_bytes((std::size_t{1} << 20) + 4099, 'x');
  const std::vector<std::string> texts = {
      "a," + long_bytes + "\nb\n",
      "a,\"" + long_bytes + "\"\"\n" + long_bytes + "\"\nb\n",
      "a,\"" + long_bytes,
      "a,\"" + long_bytes + "\"x\nb\n",
  };
  for (const std::string& text : texts) {
    for (const std::size_t piece : {std::size_t{4099}, std::size_t{65536}, text.size()}) {
      char chosen = 0;
      const std::vector<std::string> events = ScannerEvents(text, piece, chosen);
      EXPECT_TRUE(events == testkit::LibcsvEvents(text, chosen))
          << "a text of " << text.size() << " bytes, pieces of " << piece;
    }
  }
}

}  // namespace
