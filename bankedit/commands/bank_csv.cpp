#include "bankedit/commands/bank_csv.h"

#include <algorithm>
#include <array>
#include <new>
#include <numeric>
#include <optional>
#include <tuple>
#include <utility>

#include "bankedit/commands/bank_check.h"
#include "bankedit/commands/bank_update.h"
#include "bankedit/commands/csv_charset.h"
#include "common/cp437.h"
#include "common/utf8.h"

namespace bankedit {
namespace {

constexpr std::string_view NumberColumn = "number";

std::string CsvHeader() {
  std::string header(NumberColumn);
  for (const RecordField& field : RecordFields) header.append(",").append(field.column);
  return header;
}

// Each field as a message names it, in the order of RecordFields.
constexpr std::array<std::string_view, RecordFields.size()> MessageNames = {
    "the question", "choice A", "choice B", "choice C", "choice D", "the answer"};

}  // namespace

std::string_view FieldMessageName(Field field) {
  return MessageNames[FieldIndex(field)];
}

namespace {

// ---- Export ----

// The most bytes a row takes: its number, each text's every byte a glyph of three bytes (or a
// quote, doubled), its quotes, the separators and the line end.
constexpr std::size_t MaxRowBytes = [] {
  std::size_t bytes = 3 + (CsvColumns - 1) + 2;
  for (const RecordField& field : RecordFields) bytes += 3 * field.span.width + 2;
  return bytes;
}();

bool ShowsBlank(char byte) {
  return byte == ' ' || byte == '\0';
}

// The trimmed text's glyphs. A question or a choice is always quoted, so that a spreadsheet
// told to take quoted fields as text keeps it as it is, not as the number or date it may look
// like; the answer, one character, only where it is what a spreadsheet would split at: a comma, a
// semicolon or a quote (a tab is no glyph: byte 9 is written as a circle; a blank is trimmed).
void AppendText(std::string& out, std::string_view bytes, Field field) {
  while (!bytes.empty() && ShowsBlank(bytes.back())) bytes.remove_suffix(1);
  const bool quoted =
      field != Field::CorrectAnswer || std::any_of(bytes.begin(), bytes.end(), [](char byte) {
        return byte == ',' || byte == ';' || byte == '"';
      });
  // Each byte as its own glyph, which the import takes back (255 shows as a blank, but is written
  // as a no-break space); a zero byte has none: it shows as a blank and is written as one.
  if (quoted) out += '"';
  for (std::size_t quote = bytes.find('"'); quote != std::string_view::npos;
       quote = bytes.find('"')) {
    common::AppendCp437Text(out, bytes.substr(0, quote + 1));
    out += '"';  // doubled inside the quotes
    bytes.remove_prefix(quote + 1);
  }
  common::AppendCp437Text(out, bytes);
  if (quoted) out += '"';
}

// ---- Checking a row ----

// What word processors and spreadsheets type for a quote, a dash, an ellipsis or a narrow blank,
// and the plain form code page 437 holds.
struct LookAlike {
  char32_t ch;
  std::string_view plain;
};
constexpr std::array<LookAlike, 10> LookAlikes = {{
    {U'\u2018', "'"},
    {U'\u2019', "'"},
    {U'\u201C', "\""},
    {U'\u201D', "\""},
    {U'\u2013', "-"},
    {U'\u2014', "-"},
    {U'\u2212', "-"},
    {U'\u2026', "..."},
    {U'\u2009', " "},
    {U'\u200A', " "},
}};

// What a UTF-8 text read as Windows-1252 makes of a letter such as "é": "Ã" or "Â" before another
// character that is not ASCII.
bool ReadInTheWrongSet(char32_t refused, std::optional<char32_t> next) {
  return (refused == U'\u00C3' || refused == U'\u00C2') && next && *next >= 0x80;
}

// A text field in code page 437, read as its bytes come (UTF-8: CsvText saw to it). Each
// character is the glyph of a code, as the export writes it (U+0020 the blank, U+00A0 255), or a
// look-alike stored as its plain form; a raw control character is no glyph.
// Decoded as it goes: only what fits the widest field is kept, so a field of any length costs no
// more than that.
class TextField {
 public:
  void Feed(std::string_view bytes) {
    for (const char byte : bytes) {
      if (byte == '\r' || byte == '\n') line_break_ = true;
      // The first character that is not a glyph is named, with the one after it.
      if (after_no_code_) continue;
      // Printable ASCII is its own code, taken without a call to decode it: --import of one
      // quoted field of 16 MiB at most a quarter of python3's csv module reading it.
      if (byte >= 0x20 && byte < 0x7F && !decoder_.Started()) {
        Keep(byte);
        continue;
      }
      const common::Utf8Decoder::Step step = decoder_.Feed(static_cast<std::uint8_t>(byte));
      if (step.status != common::Utf8Decoder::Status::Complete) continue;
      if (no_code_) {
        // Printable ASCII taken since is the one after it.
        after_no_code_ = characters_ == kept_at_no_code_ ? step.ch : U' ';
        continue;
      }
      if (const std::optional<std::uint8_t> code = common::Cp437CodeOfGlyph(step.ch)) {
        Keep(static_cast<char>(*code));
      } else if (const auto* look_alike =
                     std::find_if(LookAlikes.begin(), LookAlikes.end(),
                                  [&step](const LookAlike& l) { return l.ch == step.ch; });
                 look_alike != LookAlikes.end()) {
        for (const char plain : look_alike->plain) Keep(plain);
        look_alikes_ |= 1U << (look_alike - LookAlikes.begin());
      } else {
        no_code_ = step.ch;
        kept_at_no_code_ = characters_;
      }
    }
  }

  // What keeps the text from being stored in `column`, if anything.
  std::optional<std::string> Problem(const RecordField& column) const {
    const std::string_view name = FieldMessageName(column.field);
    const std::size_t width = column.span.width;
    if (line_break_) return "line break inside " + std::string(name);
    if (no_code_) {
      return std::string(name) + " holds " + DescribeCharacter(*no_code_) +
             ", which code page 437 cannot hold" +
             (ReadInTheWrongSet(*no_code_, after_no_code_)
                  ? ": the sheet was probably opened in the wrong character set; open the "
                    "CSV as UTF-8"
                  : "");
    }
    if (characters_ > width) {
      return std::string(name) + " is " + std::to_string(characters_) + " characters long; " +
             std::to_string(width) + " at most";
    }
    return std::nullopt;
  }

  // The codes of a text that can be stored.
  std::string_view codes() const { return {codes_.data(), characters_}; }

  // Each typographic character stored as its plain form, in the order of LookAlikes.
  std::vector<std::string> LookAlikesStored(const RecordField& column) const {
    std::vector<std::string> stored;
    for (std::size_t i = 0; i < LookAlikes.size(); ++i) {
      if ((look_alikes_ & (1U << i)) == 0) continue;
      stored.push_back(std::string(FieldMessageName(column.field)) + " holds " +
                       DescribeCharacter(LookAlikes[i].ch) + ", which becomes \"" +
                       std::string(LookAlikes[i].plain) + "\" in code page 437");
    }
    return stored;
  }

  // For the next field; the codes kept need not be.
  void Clear() {
    characters_ = 0;
    decoder_ = {};
    line_break_ = false;
    no_code_.reset();
    after_no_code_.reset();
    look_alikes_ = 0;
  }

 private:
  void Keep(char code) {
    if (++characters_ <= codes_.size()) codes_[characters_ - 1] = code;
  }

  std::array<char, FieldLayout(Field::QuestionText).width> codes_;
  std::size_t characters_ = 0;
  common::Utf8Decoder decoder_;
  bool line_break_ = false;
  std::optional<char32_t> no_code_;  // the first character that is the glyph of no code
  std::optional<char32_t> after_no_code_;
  std::size_t kept_at_no_code_ = 0;  // characters_ when it came
  unsigned look_alikes_ = 0;         // a bit for each of LookAlikes that came
};

// A field's value as a message quotes it: its first characters, a byte that is not printable
// ASCII as \xNN (no control byte reaches the terminal), "..." where it was cut.
class QuotedValue {
 public:
  void Feed(std::string_view bytes) {
    for (const char c : bytes) {
      if (shown_ >= Longest) {
        cut_ = true;
        return;
      }
      ++shown_;
      if (c >= 0x20 && c < 0x7F) {
        text_ += c;
      } else {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
        text_ += escaped;
      }
    }
  }
  std::string Quoted() const { return "\"" + text_ + (cut_ ? "...\"" : "\""); }

 private:
  static constexpr std::size_t Longest = 20;
  std::string text_;
  std::size_t shown_ = 0;
  bool cut_ = false;
};

// A record number, read as its bytes come: digits, 1 to 500 (leading zeros allowed), and a
// fraction of zeros a number format may add (1.0), blanks around them allowed.
class NumberField {
 public:
  void Feed(std::string_view bytes) {
    value_text_.Feed(bytes);
    for (const char c : bytes) {
      if (c == ' ') {
        after_digits_ = digits_;
        continue;
      }
      blank_ = false;
      if (c == '.' && digits_ && !point_ && !after_digits_) {
        point_ = true;
      } else if (c < '0' || c > '9' || after_digits_ || value_ > MaxQuestions ||
                 (point_ && c != '0')) {
        wrong_ = true;
      } else if (!point_) {
        digits_ = true;
        value_ = value_ * 10 + (c - '0');
      }
    }
  }

  // All blanks (or empty): a new question.
  bool blank() const { return blank_; }
  std::optional<std::int32_t> value() const {
    if (wrong_ || value_ < 1 || value_ > MaxQuestions) return std::nullopt;
    return value_;
  }
  std::string Problem() const {
    return "the number must be a whole number from 1 to 500, not " + value_text_.Quoted();
  }

 private:
  std::int32_t value_ = 0;
  bool blank_ = true;
  bool digits_ = false;
  bool point_ = false;
  bool after_digits_ = false;  // a blank after the digits: the number has ended
  bool wrong_ = false;
  QuotedValue value_text_;
};

// A header name as typed, read as its bytes come, without its case and the blanks around it; a
// name far longer than any is kept short, as it matches none.
class HeaderName {
 public:
  void Feed(std::string_view bytes) {
    for (const char c : bytes) {
      if (name_.size() == Longest) return;
      if (c == ' ') {
        blanks_ += name_.empty() ? 0 : 1;  // leading ones dropped, the others kept once followed
        continue;
      }
      name_.append(std::min(blanks_, Longest - name_.size()), ' ');
      blanks_ = 0;
      if (name_.size() < Longest)
        name_ += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  const std::string& name() const { return name_; }

 private:
  static constexpr std::size_t Longest = 16;
  std::string name_;
  std::size_t blanks_ = 0;  // after the name so far
};

std::string FieldsText(std::size_t count, std::size_t expected) {
  return "the row has " + Counted(count, "field", "fields") + "; " + std::to_string(expected) +
         " are expected";
}

// The header's columns past the seven, as the warning names them; only the first few are quoted.
class ExtraColumns {
 public:
  void Feed(std::string_view bytes) {
    if (names_ < Named) value_.Feed(bytes);
  }
  void End(std::size_t index, CsvPosition start) {
    if (count_++ == 0) at_ = start;
    if (names_ == Named) return;
    list_ += (names_ == 0 ? "" : ", ") + std::to_string(index + 1) + " " + value_.Quoted();
    ++names_;
    value_ = {};
  }
  // "column 8 "notes" is not kept in the bank", at the first of them; none without a name.
  std::optional<CsvProblem> Warning() const {
    if (count_ == 0) return std::nullopt;
    std::string what = count_ == 1 ? "column " + list_ + " is" : "columns " + list_;
    if (count_ > names_) what += " and " + std::to_string(count_ - names_) + " more";
    if (count_ > 1) what += " are";
    return CsvProblem{at_.line, at_.column, what + " not kept in the bank"};
  }

 private:
  static constexpr std::size_t Named = 5;
  QuotedValue value_;
  std::string list_;
  std::size_t names_ = 0;
  std::size_t count_ = 0;
  CsvPosition at_{};
};

}  // namespace

// The rows as they end, checked one at a time; only the current row's fields are held.
class CsvImporter::Rows final : public CsvEvents {
 public:
  // Room for a row per record from the start: the bank's worth of rows is never copied to grow.
  explicit Rows(const std::string& charset)
      : text_in_(charset, [this](std::string_view text) { scanner_.Feed(text); }), scanner_(*this) {
    result_.rows.reserve(MaxQuestions);
  }

  void Feed(std::string_view bytes) { text_in_.Feed(bytes); }

  CsvImport Finish() {
    if (std::optional<CsvProblem> problem = text_in_.Finish()) {
      CsvImport refused;
      refused.problems.Add({problem->line, problem->column}, problem->what);
      return refused;
    }
    scanner_.Finish();
    if (!header_seen_ && !header_broken_) {
      result_.problems.Add({1, 1}, "the header row " + CsvHeader() + " is missing");
    }
    return std::move(result_);
  }

 private:
  // The field being read goes to the reader its column needs.
  void FieldBytes(std::string_view bytes) override {
    filled_ = true;
    if (count_ >= CsvColumns) {
      if (!header_seen_) extra_columns_.Feed(bytes);
      return;
    }
    if (!header_seen_) {
      name_.Feed(bytes);
    } else if (count_ == 0) {
      number_field_.Feed(bytes);
    } else {
      text_.Feed(bytes);
    }
  }

  void FieldEnd(CsvPosition start) override {
    const std::size_t index = count_++;
    const bool filled = std::exchange(filled_, false);
    if (index >= CsvColumns && !header_seen_) {
      if (filled) {
        extra_columns_.End(index, start);
        header_columns_ = index + 1;
      }
      return;
    }
    if (index >= CsvColumns) {
      // A column the header names is ignored; a field past them all is one too many.
      if (filled && index >= header_columns_) {
        empty_ = false;
        last_filled_ = index;
        if (!extra_at_) extra_at_ = start;
      }
      return;
    }
    at_[index] = start;
    // An empty field leaves the row as it starts: a new question, a blank text, a header name
    // that matches none.
    if (!filled) return;
    empty_ = false;
    if (!header_seen_) {
      names_[index] = std::exchange(name_, {}).name();
      return;
    }
    if (index == 0) {
      new_question_ = number_field_.blank();
      number_ = number_field_.value();
      number_wrong_ = !new_question_ && !number_;
      return;
    }
    const RecordField& column = RecordFields[index - 1];
    if (std::optional<std::string> problem = text_.Problem(column)) {
      found_.push_back({start, std::move(*problem)});
    } else {
      record_.StoreField(column.field, text_.codes());
      stored_ = true;
      for (std::string& stored : text_.LookAlikesStored(column))
        look_alikes_.push_back({start, std::move(stored)});
    }
    text_.Clear();
  }

  void RowEnd() override {
    if (!empty_) {
      if (header_seen_) {
        EndRow();
      } else {
        EndHeader();
      }
    }
    StartRow();
  }

  void RowBroken(CsvPosition start, std::string what) override {
    result_.problems.Add(start, what);
    if (!header_seen_) header_broken_ = true;
    header_seen_ = true;
    filled_ = false;
    name_ = {};
    number_field_ = {};
    text_.Clear();
    StartRow();
  }

  void EndHeader() {
    header_seen_ = true;
    bool matches = count_ >= CsvColumns;
    for (std::size_t i = 0; matches && i < CsvColumns; ++i) {
      matches = names_[i] == (i == 0 ? NumberColumn : RecordFields[i - 1].column);
    }
    if (!matches) {
      result_.problems.Add(at_[0], "the first row must be the header " + CsvHeader());
      header_columns_ = CsvColumns;
    } else if (std::optional<CsvProblem> warning = extra_columns_.Warning()) {
      result_.header_warnings.push_back(std::move(*warning));
    }
  }

  void EndRow() {
    // Where a row with the wrong number of fields goes wrong: its first filled field too many,
    // or its start.
    if (extra_at_) {
      result_.problems.Add(*extra_at_, FieldsText(last_filled_ + 1, header_columns_));
      return;
    }
    if (count_ < CsvColumns) {
      result_.problems.Add(at_[0], FieldsText(count_, header_columns_));
      return;
    }
    bool taken = found_.empty() && !number_wrong_;
    // The number's own problem comes first, then a number given twice, then the texts'.
    // The value is quoted only in a problem that is kept: --import of 16 MiB of rows each refused
    // at most a quarter of python3's csv module reading them.
    if (number_wrong_) {
      result_.problems.Add(at_[0], result_.problems.Keeps(at_[0]) ? number_field_.Problem() : "");
    }
    if (number_) {
      if (const int seen = first_line_[static_cast<std::size_t>(*number_)]; seen != 0) {
        result_.problems.Add(at_[0], "number " + std::to_string(*number_) +
                                         " is given twice (first on line " + std::to_string(seen) +
                                         ")");
        taken = false;
      } else {
        first_line_[static_cast<std::size_t>(*number_)] = at_[0].line;
      }
    }
    // A blank question text is an empty slot: such a new question would add nothing. A question
    // refused for its own text is named for that alone.
    const CsvPosition question_at = at_[ColumnOf(bankedit::Field::QuestionText)];
    if (new_question_ && record_.IsEmptySlot() &&
        std::none_of(found_.begin(), found_.end(),
                     [&question_at](const auto& found) { return found.first == question_at; })) {
      result_.problems.Add(question_at, "a row without a number needs a question");
      taken = false;
    }
    for (const auto& [at, what] : found_) result_.problems.Add(at, what);
    if (!taken) return;
    const std::int32_t number = number_.value_or(0);  // none for a new question
    // New questions past the most that could ever find a slot are not kept: the first of them
    // already does not fit.
    if (number == 0 && ++new_rows_ > MaxQuestions + 1) return;
    record_.SetQuestionNo(static_cast<std::int16_t>(number));
    result_.rows.push_back({number, record_, at_});
    for (auto& [at, what] : look_alikes_)
      result_.warnings.push_back({at.line, at.column, std::move(what)});
  }

  void StartRow() {
    count_ = 0;
    empty_ = true;
    extra_at_.reset();
    last_filled_ = 0;
    found_.clear();
    look_alikes_.clear();
    number_.reset();
    number_wrong_ = false;
    number_field_ = {};
    new_question_ = true;
    if (std::exchange(stored_, false)) record_ = blank_texts_;
  }

  CsvText text_in_;
  CsvScanner scanner_;
  CsvImport result_;
  bool header_seen_ = false;
  bool header_broken_ = false;
  std::size_t header_columns_ = CsvColumns;  // up to the last the header names
  ExtraColumns extra_columns_;
  std::array<int, MaxQuestions + 1> first_line_{};  // record number -> the line that named it
  std::size_t new_rows_ = 0;
  // The row being read.
  std::size_t count_ = 0;
  bool empty_ = true;
  std::optional<CsvPosition> extra_at_;  // the first filled field past the header's columns
  std::size_t last_filled_ = 0;
  std::array<CsvPosition, CsvColumns> at_{};
  std::array<std::string, CsvColumns> names_;  // of the header
  std::vector<std::pair<CsvPosition, std::string>> found_;
  std::vector<std::pair<CsvPosition, std::string>> look_alikes_;  // of the texts stored
  std::optional<std::int32_t> number_;
  bool number_wrong_ = false;
  bool new_question_ = true;
  const QuestionRecord blank_texts_ = EmptySlot(0);  // a record as a row of empty fields makes it
  QuestionRecord record_ = blank_texts_;
  // A text of the row was stored into record_: only then is it made blank again, not after each
  // row (--import of 16 MiB of rows each refused at most a quarter of python3's csv module).
  bool stored_ = false;
  // The field being read.
  bool filled_ = false;  // a byte of it has come
  HeaderName name_;
  NumberField number_field_;
  TextField text_;
};

CsvImporter::CsvImporter(const std::string& charset) : rows_(std::make_unique<Rows>(charset)) {}
CsvImporter::~CsvImporter() = default;

void CsvImporter::Feed(std::string_view bytes) {
  rows_->Feed(bytes);
}

CsvImport CsvImporter::Finish() {
  return rows_->Finish();
}

CsvImport ImportCsv(std::string_view csv) {
  CsvImporter importer;
  importer.Feed(csv);
  return importer.Finish();
}

// A plain sort of their indices: the standard library's stable sort takes a buffer through a call
// clang marks deprecated.
void PutInTextOrder(std::vector<CsvProblem>& problems) {
  std::vector<std::size_t> order(problems.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&problems](std::size_t a, std::size_t b) {
    const CsvProblem& x = problems[a];
    const CsvProblem& y = problems[b];
    return std::tie(x.line, x.column, a) < std::tie(y.line, y.column, b);
  });
  std::vector<CsvProblem> sorted;
  sorted.reserve(order.size());
  for (const std::size_t i : order) sorted.push_back(std::move(problems[i]));
  problems = std::move(sorted);
}

bool CsvProblems::Keeps(CsvPosition at) const {
  return kept_.size() < MaxProblems || at < CsvPosition{kept_.back().line, kept_.back().column};
}

void CsvProblems::Add(CsvPosition at, std::string_view what) {
  if (!Keeps(at)) {
    ++more_;
    return;
  }
  // Found in the order of the text, nearly always; one found later for an earlier row (a new
  // question that does not fit) goes into its place.
  const auto place = std::upper_bound(kept_.begin(), kept_.end(), at,
                                      [](const CsvPosition& position, const CsvProblem& problem) {
                                        return position < CsvPosition{problem.line, problem.column};
                                      });
  kept_.insert(place, {at.line, at.column, std::string(what)});
  if (kept_.size() > MaxProblems) {
    kept_.pop_back();
    ++more_;
  }
}

std::string ExportCsv(std::string_view bank) {
  // Room for the most the rows can take, so that the text is never copied to grow (the pages
  // not written are never touched).
  const std::size_t records =
      std::min<std::size_t>(MaxQuestions, (bank.size() + RecordSize - 1) / RecordSize);
  std::string out;
  const std::string header = CsvHeader();
  out.reserve(header.size() + 2 + records * MaxRowBytes);
  out += header;
  out += "\r\n";
  for (std::int32_t n = 1; n <= MaxQuestions; ++n) {
    if (static_cast<std::size_t>(RecordStart(n)) >= bank.size()) break;
    if (IsEmptySlotIn(bank, n)) continue;
    const QuestionRecord record = RecordOf(bank, n);
    out += std::to_string(n);
    for (const RecordField& column : RecordFields) {
      out += ',';
      AppendText(out, record.FieldView(column.field), column.field);
    }
    out += "\r\n";
  }
  return out;
}

std::string FormatProblem(std::string_view shown, const CsvProblem& problem) {
  return std::string(shown) + ":" + std::to_string(problem.line) + ":" +
         std::to_string(problem.column) + ": " + problem.what + "\n";
}

std::string FormatWarning(std::string_view shown, const CsvProblem& warning) {
  return FormatProblem(shown, {warning.line, warning.column, "warning: " + warning.what});
}

std::string FormatMoreProblems(std::string_view shown, std::size_t more) {
  return std::string(shown) + ": " + std::to_string(more) + " more problem" +
         (more == 1 ? "" : "s") + " not shown\n";
}

std::string NewBlankList() {
  std::string bank;
  bank.reserve(BlankListSize * RecordSize);
  for (std::int32_t n = 1; n <= BlankListSize; ++n) {
    QuestionRecord record;
    record.SetQuestionNo(static_cast<std::int16_t>(n));
    record.StoreField(Field::QuestionText, "");
    bank.append(reinterpret_cast<const char*>(record.bytes().data()), RecordSize);
  }
  return bank;
}

}  // namespace bankedit
