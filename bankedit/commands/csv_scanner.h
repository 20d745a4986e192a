// A CSV read as a stream: fed in pieces of any size, it reports each field with
// where it starts, each row's end, and each row given up at broken quoting, keeping none of the
// text it has read. The separator (comma, semicolon or tab) is taken from the first line.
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
  virtual void Field(std::string_view bytes, CsvPosition start) = 0;
  virtual void RowEnd() = 0;
  // The row being read is given up at broken quoting (its fields so far were reported); the scan
  // goes on at the next line.
  virtual void RowBroken(CsvPosition start, std::string what) = 0;
};

class CsvScanner {
 public:
  explicit CsvScanner(CsvEvents& events);
  ~CsvScanner();
  CsvScanner(const CsvScanner&) = delete;
  CsvScanner& operator=(const CsvScanner&) = delete;

  void Feed(std::string_view bytes);
  // The end of the text: the last row, and an unclosed quote.
  void Finish();

  char separator() const { return separator_; }

 private:
  // Where the reading stands, in lines and characters; a CR is only known to end its line alone
  // once the next byte is not LF.
  class Cursor {
   public:
    CsvPosition Before(char next) const;
    CsvPosition AtEnd() const;
    void Pass(std::string_view bytes);

   private:
    int line_ = 1;
    int column_ = 1;
    bool after_cr_ = false;
  };

  // A field's bytes gathered across segments and pieces: grown a block at a time in place
  // (realloc), so that a long field is neither copied at each growth nor given twice its room.
  class FieldBytes {
   public:
    FieldBytes() = default;
    ~FieldBytes();
    FieldBytes(const FieldBytes&) = delete;
    FieldBytes& operator=(const FieldBytes&) = delete;
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_, size_}; }
    void Append(std::string_view bytes);
    void Clear() { size_ = 0; }
    void Release();

   private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t room_ = 0;
  };

  // Where the field grammar stands: between rows, before a field, inside an unquoted or a quoted
  // field, or just after a quote inside a quoted one (its end, or the first of a doubled quote).
  enum class State { RowNotBegun, FieldNotBegun, Unquoted, Quoted, QuoteSeen };

  void Start(std::string_view first_line);
  void Scan(std::string_view bytes);
  void Segment(std::string_view segment);
  // The field grammar over `bytes`: how many it took before broken quoting (all of them when
  // none).
  std::size_t Parse(std::string_view bytes);
  void EndField(std::string_view tail);
  void EndRow();

  CsvEvents& events_;
  State state_ = State::RowNotBegun;
  FieldBytes field_;
  bool started_ = false;       // the separator chosen
  std::string first_bytes_;    // held until the first line is whole (or long enough)
  bool at_text_start_ = true;  // a byte-order mark may come
  char separator_ = ',';
  Cursor cursor_;
  CsvPosition field_start_;
  bool awaiting_field_ = true;  // the next byte fed starts a field (or a line end between rows)
  bool row_begun_ = false;
  bool skipping_line_ = false;  // after broken quoting, up to the next line end
};

}  // namespace bankedit
