// A CSV read as a stream: fed in pieces of any size, it passes on each field's bytes as they go
// by, each field's end with where it starts, each row's end, and each row given up at broken
// quoting, keeping none of the text it has read. The separator (comma, semicolon or tab) is taken
// from the first line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bankedit {

// 1-based. A line ends at LF, CR LF or a lone CR, inside quotes too; the column counts characters,
// not bytes (UTF-8 continuation bytes start none). A byte-order mark at the very start is no
// character.
struct CsvPosition {
  int line = 1;
  int column = 1;
  friend auto operator<=>(const CsvPosition&, const CsvPosition&) = default;
};

class CsvEvents {
 public:
  virtual ~CsvEvents() = default;
  // The next bytes of the field being read: in as many parts as the pieces fed cut it into (none
  // for an empty field), a doubled quote as one.
  virtual void FieldBytes(std::string_view bytes) = 0;
  // The field whose bytes came ends; it starts at `start` (its opening quote, if it has one).
  virtual void FieldEnd(CsvPosition start) = 0;
  virtual void RowEnd() = 0;
  // The row being read is given up at broken quoting (the fields it ended were reported; bytes
  // passed on of the one it broke in belong to no field); the scan goes on at the next line.
  virtual void RowBroken(CsvPosition start, std::string what) = 0;
};

// RFC 4180's grammar, strict: a field is unquoted (and holds no quote) or wholly quoted, with a
// quote inside written twice and separators and line ends inside kept. Line ends between rows
// start no row.
class CsvScanner {
 public:
  explicit CsvScanner(CsvEvents& events) : events_(events) {}

  void Feed(std::string_view bytes);
  // The end of the text: the last row, and an unclosed quote.
  void Finish();

  char separator() const { return separator_; }

 private:
  // Between rows, before a field, inside an unquoted or a quoted field, just after a quote inside
  // a quoted one (its end, or the first of a doubled quote), or after broken quoting up to the
  // next line end.
  enum class State { RowNotBegun, FieldNotBegun, Unquoted, Quoted, QuoteSeen, SkippingLine };

  void Begin(std::size_t first_line_end);
  // The place of the byte at `offset` in the text, on the line being read.
  CsvPosition PositionOf(std::size_t offset) const;
  void Scan(std::string_view bytes);

  CsvEvents& events_;
  std::string held_;         // the text until its first line is whole (or long enough)
  bool mark_known_ = false;  // whether it starts with a byte-order mark
  bool started_ = false;     // the separator chosen
  char separator_ = ',';
  State state_ = State::RowNotBegun;
  // Where the reading stands: the bytes scanned, the line, where it starts and how many UTF-8
  // continuation bytes (which start no character) it holds so far. A CR is only known to end its
  // line alone once the next byte is not LF.
  std::size_t scanned_ = 0;
  int line_ = 1;
  std::size_t line_start_ = 0;
  std::size_t continuations_ = 0;
  bool after_cr_ = false;
  CsvPosition field_start_;
};

}  // namespace bankedit
