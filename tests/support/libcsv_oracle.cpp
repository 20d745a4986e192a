#include "tests/support/libcsv_oracle.h"

#include <csv.h>

#include <new>

namespace testkit {
namespace {

int NoSpaces(unsigned char) {
  return 0;
}

void OnField(void* bytes, std::size_t length, void* data) {
  auto* log = static_cast<CsvEventLog*>(data);
  if (length > 0) log->FieldBytes({static_cast<const char*>(bytes), length});
  log->FieldEnd({});
}

void OnRowEnd(int, void* data) {
  static_cast<CsvEventLog*>(data)->RowEnd();
}

class Parser {
 public:
  explicit Parser(char separator) {
    if (csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) != 0) throw std::bad_alloc();
    csv_set_space_func(&parser_, NoSpaces);
    csv_set_delim(&parser_, static_cast<unsigned char>(separator));
    // Its field grows by this much at a time: by 128 bytes, a long field costs thousands of
    // copies of itself.
    csv_set_blk_size(&parser_, std::size_t{1} << 20);
  }
  ~Parser() { csv_free(&parser_); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  csv_parser* get() { return &parser_; }

 private:
  csv_parser parser_{};
};

}  // namespace

void CsvEventLog::FieldBytes(std::string_view bytes) {
  if (bytes.empty()) events.emplace_back("bytes of none");  // an empty field has no part
  field_.append(bytes);
}

void CsvEventLog::FieldEnd(bankedit::CsvPosition) {
  events.push_back("field " + field_);
  field_.clear();
}

void CsvEventLog::RowEnd() {
  events.emplace_back("row end");
}

void CsvEventLog::RowBroken(bankedit::CsvPosition, std::string what) {
  field_.clear();
  events.push_back("broken " + what);
}

std::vector<std::string> LibcsvEvents(std::string_view text, char separator) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  CsvEventLog log;
  for (;;) {
    Parser parser(separator);
    const std::size_t taken =
        csv_parse(parser.get(), text.data(), text.size(), OnField, OnRowEnd, &log);
    if (taken == text.size()) {
      if (csv_fini(parser.get(), OnField, OnRowEnd, &log) != 0) {
        log.RowBroken({}, "broken quoting: a quoted field has no closing quote");
      }
      return log.events;
    }
    if (csv_error(parser.get()) != CSV_EPARSE) throw std::bad_alloc();
    log.RowBroken({}, text[taken] == '"'
                          ? "broken quoting: a double quote inside a field that does not start "
                            "with one"
                          : "broken quoting: text after a closing quote");
    const std::size_t line_end = text.find_first_of("\r\n", taken);
    if (line_end == std::string_view::npos) return log.events;
    text.remove_prefix(line_end);
  }
}

}  // namespace testkit
