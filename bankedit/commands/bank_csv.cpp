#include "bankedit/commands/bank_csv.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <optional>
#include <utility>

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

// ---- Export ----

// The most bytes a row takes: its number, each text's every byte a glyph of three bytes (or a
// quote, doubled), its quotes, the separators and the line end.
constexpr std::size_t MaxRowBytes = [] {
  std::size_t bytes = 3 + (CsvColumns - 1) + 2;
  for (const RecordField& field : RecordFields) bytes += 3 * field.span.width + 2;
  return bytes;
}();

// Each byte as its own glyph, which the import takes back (255 shows as a blank, but is written as
// a no-break space); a zero byte has none: it shows as a blank and is written as one.
void AppendGlyph(std::string& out, std::uint8_t code) {
  if (code >= 0x20 && code < 0x7F) {
    out += static_cast<char>(code);  // printable ASCII is its own glyph
    return;
  }
  common::AppendUtf8(out, common::Cp437OwnGlyph(code).value_or(U' '));
}

bool ShowsBlank(char byte) {
  return byte == ' ' || byte == '\0';
}

// `field` wrapped in quotes, each quote in it doubled, as the import reads it back.
void AppendQuoted(std::string& out, std::string_view field) {
  out += '"';
  for (std::size_t quote = field.find('"'); quote != std::string_view::npos;
       quote = field.find('"')) {
    out.append(field.substr(0, quote + 1));
    out += '"';
    field.remove_prefix(quote + 1);
  }
  out.append(field);
  out += '"';
}

// `glyphs` is room for a quoted text's glyphs, kept from one text to the next.
void AppendText(std::string& out, std::string_view bytes, std::string& glyphs) {
  while (!bytes.empty() && ShowsBlank(bytes.back())) bytes.remove_suffix(1);
  // Glyphs hold no line break, so only a comma, a quote or a leading blank (which a spreadsheet
  // would drop) needs quoting; each is in the glyphs only where its byte (or for the blank a
  // zero byte) is in the text.
  const bool quoted = !bytes.empty() && (ShowsBlank(bytes.front()) ||
                                         std::any_of(bytes.begin(), bytes.end(), [](char byte) {
                                           return byte == ',' || byte == '"';
                                         }));
  if (!quoted) {
    for (const char byte : bytes) AppendGlyph(out, static_cast<std::uint8_t>(byte));
    return;
  }
  glyphs.clear();
  for (const char byte : bytes) AppendGlyph(glyphs, static_cast<std::uint8_t>(byte));
  AppendQuoted(out, glyphs);
}

// ---- Checking a row ----

std::string CodePointName(char32_t ch) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(ch));
  return name;
}

// The text of a field in code page 437 into `bytes` (its room kept from field to field), or
// false and what keeps it from being stored.
bool ToCodePage(std::string_view field, const RecordField& column, std::string& bytes,
                std::string& problem) {
  const std::string_view name = MessageNames[FieldIndex(column.field)];
  if (std::any_of(field.begin(), field.end(), [](char c) { return c == '\r' || c == '\n'; })) {
    problem = "line break inside " + std::string(name);
    return false;
  }
  // Each character is the glyph of a code, as the export writes it (U+0020 the blank, U+00A0
  // 255); a raw control character is no glyph. The first character that is not one is named,
  // also when broken UTF-8 follows it. Decoded as it goes: only what fits the field is kept, so a
  // field of any length costs no more than that.
  const std::size_t width = column.span.width;
  common::Utf8Decoder decoder;
  bytes.resize(width);  // written by index, cut to what was kept at the end
  std::size_t characters = 0;
  bool valid = true;
  const auto printable_ascii = [](char byte) { return byte >= 0x20 && byte < 0x7F; };
  for (std::size_t at = 0; at < field.size(); ++at) {
    // A run of printable ASCII between characters is its own codes: copied as it stands, no
    // decoding, no search.
    if (!decoder.Started() && printable_ascii(field[at])) {
      const auto run_end =
          static_cast<std::size_t>(std::find_if_not(field.begin() + static_cast<std::ptrdiff_t>(at),
                                                    field.end(), printable_ascii) -
                                   field.begin());
      const std::size_t run = run_end - at;
      if (characters < width) {
        std::copy_n(field.data() + at, std::min(run, width - characters),
                    bytes.data() + characters);
      }
      characters += run;
      at = run_end - 1;
      continue;
    }
    const char byte = field[at];
    const common::Utf8Decoder::Step step = decoder.Feed(static_cast<std::uint8_t>(byte));
    if (step.status == common::Utf8Decoder::Status::Invalid) {
      valid = false;
      break;
    }
    if (step.status != common::Utf8Decoder::Status::Complete) continue;
    const std::optional<std::uint8_t> code = common::Cp437CodeOfGlyph(step.ch);
    if (!code) {
      problem = std::string(name) + " holds " + CodePointName(step.ch) +
                ", which code page 437 cannot hold";
      return false;
    }
    if (++characters <= width) bytes[characters - 1] = static_cast<char>(*code);
  }
  if (!valid || decoder.Started()) {
    problem = std::string(name) + " is not valid UTF-8";
    return false;
  }
  if (characters > width) {
    problem = std::string(name) + " is " + std::to_string(characters) + " characters long; " +
              std::to_string(width) + " at most";
    return false;
  }
  bytes.resize(characters);
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Digits only, 1 to 500 (leading zeros allowed), blanks around them allowed.
std::optional<std::int32_t> RecordNumber(std::string_view field) {
  field = TrimBlanks(field);
  if (field.empty()) return std::nullopt;
  std::int32_t value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > MaxQuestions) return std::nullopt;
  }
  if (value < 1) return std::nullopt;
  return value;
}

// A header name as typed, without its case and the blanks around it; a name far longer than any
// is kept short, as it matches none.
std::string HeaderName(std::string_view field) {
  field = TrimBlanks(field).substr(0, 16);
  std::string name(field);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

std::string FieldsText(std::size_t count) {
  return "the row has " + std::to_string(count) + " fields; " + std::to_string(CsvColumns) +
         " are expected";
}

}  // namespace

// The rows as they end, checked one at a time; only the current row's fields are held.
class CsvImporter::Rows final : public CsvEvents {
 public:
  // Room for a row per record from the start: the bank's worth of rows is never copied to grow.
  Rows() : scanner_(*this) { result_.rows.reserve(MaxQuestions); }

  void Feed(std::string_view bytes) { scanner_.Feed(bytes); }

  CsvImport Finish() {
    scanner_.Finish();
    if (!header_seen_ && !header_broken_) {
      result_.problems.Add({1, 1}, "the header row " + CsvHeader() + " is missing");
    }
    return std::move(result_);
  }

 private:
  void Field(std::string_view bytes, CsvPosition start) override {
    const std::size_t index = count_++;
    if (!bytes.empty()) {
      empty_ = false;
      if (index >= CsvColumns) {
        last_filled_ = index;
        if (!extra_at_) extra_at_ = start;
      }
    }
    if (index >= CsvColumns) return;
    at_[index] = start;
    if (!header_seen_) {
      names_[index] = HeaderName(bytes);
      return;
    }
    if (index == 0) {
      new_question_ = TrimBlanks(bytes).empty();
      number_ = RecordNumber(bytes);
      if (!new_question_ && !number_) {
        found_.push_back({start, "the number must be a whole number from 1 to 500"});
      }
      return;
    }
    const RecordField& column = RecordFields[index - 1];
    std::string problem;
    if (ToCodePage(bytes, column, codes_, problem)) {
      record_.StoreField(column.field, codes_);
    } else {
      found_.push_back({start, std::move(problem)});
    }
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
    result_.problems.Add(start, std::move(what));
    if (!header_seen_) header_broken_ = true;
    header_seen_ = true;
    StartRow();
  }

  void EndHeader() {
    header_seen_ = true;
    bool matches = count_ >= CsvColumns && !extra_at_;
    for (std::size_t i = 0; matches && i < CsvColumns; ++i) {
      matches = names_[i] == (i == 0 ? NumberColumn : RecordFields[i - 1].column);
    }
    if (!matches) {
      result_.problems.Add(at_[0], "the first row must be the header " + CsvHeader());
    }
  }

  void EndRow() {
    // Where a row with the wrong number of fields goes wrong: its first filled field too many,
    // or its start.
    if (extra_at_) {
      result_.problems.Add(*extra_at_, FieldsText(last_filled_ + 1));
      return;
    }
    if (count_ < CsvColumns) {
      result_.problems.Add(at_[0], FieldsText(count_));
      return;
    }
    bool taken = found_.empty();
    auto found = found_.begin();
    // The number's own problem comes first, then a number given twice, then the texts'.
    if (found != found_.end() && found->first == at_[0]) {
      result_.problems.Add(found->first, std::move(found->second));
      ++found;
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
    // A blank question text is an empty slot: such a new question would add nothing.
    if (new_question_ && record_.IsEmptySlot()) {
      result_.problems.Add(at_[ColumnOf(bankedit::Field::QuestionText)],
                           "a row without a number needs a question");
      taken = false;
    }
    for (; found != found_.end(); ++found)
      result_.problems.Add(found->first, std::move(found->second));
    if (!taken) return;
    const std::int32_t number = new_question_ ? 0 : *number_;
    // New questions past the most that could ever find a slot are not kept: the first of them
    // already does not fit.
    if (number == 0 && ++new_rows_ > MaxQuestions + 1) return;
    record_.SetQuestionNo(static_cast<std::int16_t>(number));
    result_.rows.push_back({number, record_, at_});
  }

  void StartRow() {
    count_ = 0;
    empty_ = true;
    extra_at_.reset();
    last_filled_ = 0;
    found_.clear();
    number_.reset();
    new_question_ = false;
    record_ = QuestionRecord{};
  }

  CsvScanner scanner_;
  CsvImport result_;
  bool header_seen_ = false;
  bool header_broken_ = false;
  std::array<int, MaxQuestions + 1> first_line_{};  // record number -> the line that named it
  std::size_t new_rows_ = 0;
  // The row being read.
  std::size_t count_ = 0;
  bool empty_ = true;
  std::optional<CsvPosition> extra_at_;  // the first filled field past the seventh
  std::size_t last_filled_ = 0;
  std::array<CsvPosition, CsvColumns> at_{};
  std::array<std::string, CsvColumns> names_;  // of the header
  std::vector<std::pair<CsvPosition, std::string>> found_;
  std::optional<std::int32_t> number_;
  bool new_question_ = false;
  QuestionRecord record_;
  std::string codes_;  // a text field's codes, the room kept from field to field
};

CsvImporter::CsvImporter() : rows_(std::make_unique<Rows>()) {}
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

void CsvProblems::Add(CsvPosition at, std::string what) {
  // Found in the order of the text, nearly always; one found later for an earlier row (a new
  // question that does not fit) goes into its place.
  const auto place = std::upper_bound(kept_.begin(), kept_.end(), at,
                                      [](const CsvPosition& position, const CsvProblem& problem) {
                                        return position < CsvPosition{problem.line, problem.column};
                                      });
  if (place == kept_.end() && kept_.size() == MaxProblems) {
    ++more_;
    return;
  }
  kept_.insert(place, {at.line, at.column, std::move(what)});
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
  std::string glyphs;
  for (std::int32_t n = 1; n <= MaxQuestions; ++n) {
    if (static_cast<std::size_t>(RecordStart(n)) >= bank.size()) break;
    if (IsEmptySlotIn(bank, n)) continue;
    const QuestionRecord record = RecordOf(bank, n);
    out += std::to_string(n);
    for (const RecordField& column : RecordFields) {
      out += ',';
      AppendText(out, record.FieldView(column.field), glyphs);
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
