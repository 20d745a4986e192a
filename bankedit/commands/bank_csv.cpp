#include "bankedit/commands/bank_csv.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <new>
#include <optional>
#include <utility>

#include "common/cp437.h"
#include "common/utf8.h"

namespace bankedit {
namespace {

constexpr std::array<std::string_view, 7> HeaderNames = {"number", "question", "a",     "b",
                                                         "c",      "d",        "answer"};

// The six texts of a row, after its number, in the order of the header.
struct TextColumn {
  Field field;
  std::string_view name;  // as a message names it
};
constexpr std::array<TextColumn, 6> TextColumns = {{
    {Field::QuestionText, "the question"},
    {Field::ChoiceA, "choice A"},
    {Field::ChoiceB, "choice B"},
    {Field::ChoiceC, "choice C"},
    {Field::ChoiceD, "choice D"},
    {Field::CorrectAnswer, "the answer"},
}};

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// ---- Export ----

// Each byte as its own glyph, which the import takes back (255 shows as a blank, but is written as
// a no-break space); a zero byte has none: it shows as a blank and is written as one.
void AppendGlyph(std::string& out, std::uint8_t code) {
  common::AppendUtf8(out, common::Cp437OwnGlyph(code).value_or(U' '));
}

bool ShowsBlank(char byte) {
  return byte == ' ' || byte == '\0';
}

void AppendText(std::string& out, std::string_view bytes) {
  while (!bytes.empty() && ShowsBlank(bytes.back())) bytes.remove_suffix(1);
  std::string text;
  for (const char byte : bytes) AppendGlyph(text, static_cast<std::uint8_t>(byte));
  // Glyphs hold no line break, so only a comma, a quote or a leading blank (which a spreadsheet
  // would drop) needs quoting.
  const bool quoted =
      !text.empty() && (text.front() == ' ' || text.find_first_of(",\"") != std::string::npos);
  if (!quoted) {
    out += text;
    return;
  }
  std::string field(2 * text.size() + 2, '\0');
  field.resize(csv_write(field.data(), field.size(), text.data(), text.size()));
  out += field;
}

QuestionRecord RecordAt(std::string_view bank, std::int32_t n) {
  QuestionRecord record;
  const std::size_t start = static_cast<std::size_t>(n - 1) * RecordSize;
  if (start < bank.size()) {
    const std::size_t count = std::min(RecordSize, bank.size() - start);
    std::copy_n(bank.data() + start, count, reinterpret_cast<char*>(record.bytes().data()));
  }
  return record;
}

// ---- Scanning, through libcsv, with the position of every field ----

struct ScannedField {
  std::string bytes;
  std::size_t start;  // offset of its first byte
};

struct ScannedRow {
  std::vector<ScannedField> fields;
  bool broken = false;  // given up at broken quoting; its fields are not kept
};

struct Problem {
  std::size_t offset;
  std::string what;
};

int NoSpaces(unsigned char) {
  return 0;
}  // a blank belongs to its field, as RFC 4180 has it

// libcsv reports a field when it meets the comma or line end after it, without saying where the
// field was. The text is fed in segments that end at each comma, CR or LF, so a field reported
// ends at the last byte fed, and the next field starts right after it (past the line ends that
// the parser skips between rows).
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) { Start(); }
  ~Scanner() { csv_free(&parser_); }
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  void Run() {
    std::size_t pos = 0;
    while (pos < text_.size()) {
      std::size_t end = text_.find_first_of(",\r\n", pos);
      if (end == std::string_view::npos) end = text_.size() - 1;
      segment_end_ = end;
      const std::size_t count = end - pos + 1;
      const std::size_t taken =
          csv_parse(&parser_, text_.data() + pos, count, OnField, OnRowEnd, this);
      pos = taken < count ? GiveUpRow(pos + taken) : end + 1;
    }
    segment_end_ = text_.size();
    if (csv_fini(&parser_, OnField, OnRowEnd, this) != 0) {
      problems.push_back({FieldStart(), "broken quoting: a quoted field has no closing quote"});
      rows.push_back({{}, true});
    }
  }

  std::vector<ScannedRow> rows;
  std::vector<Problem> problems;

 private:
  void Start() {
    if (csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) != 0) throw std::bad_alloc();
    csv_set_space_func(&parser_, NoSpaces);
  }

  // Broken quoting at `at`: the row is reported and dropped, and the scan starts again, with a
  // fresh parser, at the next line end.
  std::size_t GiveUpRow(std::size_t at) {
    if (csv_error(&parser_) != CSV_EPARSE) throw std::bad_alloc();
    problems.push_back({FieldStart(), text_[at] == '"'
                                          ? "broken quoting: a double quote inside a field "
                                            "that does not start with one"
                                          : "broken quoting: text after a closing quote"});
    rows.push_back({{}, true});
    row_.clear();
    row_begun_ = false;
    csv_free(&parser_);
    Start();
    const std::size_t next = std::min(text_.find_first_of("\r\n", at), text_.size());
    boundary_ = next;
    return next;
  }

  std::size_t FieldStart() {
    if (!row_begun_) {
      while (boundary_ < text_.size() && (text_[boundary_] == '\r' || text_[boundary_] == '\n')) {
        ++boundary_;
      }
      row_begun_ = true;
    }
    return boundary_;
  }

  static void OnField(void* bytes, std::size_t length, void* data) {
    auto& self = *static_cast<Scanner*>(data);
    const std::size_t start = self.FieldStart();
    self.row_.push_back({std::string(static_cast<const char*>(bytes), length), start});
    self.boundary_ = self.segment_end_ + 1;
  }

  static void OnRowEnd(int, void* data) {
    auto& self = *static_cast<Scanner*>(data);
    self.rows.push_back({std::move(self.row_), false});
    self.row_.clear();
    self.row_begun_ = false;
    self.boundary_ = self.segment_end_ + 1;
  }

  std::string_view text_;
  csv_parser parser_{};
  std::vector<ScannedField> row_;
  std::size_t segment_end_ = 0;  // the last byte fed so far
  std::size_t boundary_ = 0;     // where the field being read began (before skipped line ends)
  bool row_begun_ = false;
};

// Line and character column of byte offsets.
class Positions {
 public:
  explicit Positions(std::string_view text) : text_(text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const bool line_end =
          text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
      if (line_end) line_starts_.push_back(i + 1);
    }
  }
  std::pair<int, int> At(std::size_t offset) const {
    const auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    const std::size_t line_start = *(after - 1);
    // Characters, not bytes: UTF-8 continuation bytes do not start one.
    const auto column = std::count_if(text_.begin() + static_cast<std::ptrdiff_t>(line_start),
                                      text_.begin() + static_cast<std::ptrdiff_t>(offset),
                                      [](char c) { return (c & 0xC0) != 0x80; });
    return {static_cast<int>(after - line_starts_.begin()), static_cast<int>(column) + 1};
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> line_starts_{0};
};

// ---- Checking a row ----

std::string CodePointName(char32_t ch) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(ch));
  return name;
}

// The text of a field in code page 437, or what keeps it from being stored.
std::optional<std::string> ToCodePage(std::string_view field, const TextColumn& column,
                                      std::string& problem) {
  const std::string name(column.name);
  if (field.find_first_of("\r\n") != std::string_view::npos) {
    problem = "line break inside " + name;
    return std::nullopt;
  }
  // Each character is the glyph of a code, as the export writes it (U+0020 the blank, U+00A0
  // 255); a raw control character is no glyph. The first character that is not one is named,
  // also when broken UTF-8 follows it.
  const common::Utf8Text text = common::DecodeUtf8(field);
  std::string bytes;
  for (const char32_t ch : text.chars) {
    const std::optional<std::uint8_t> code = common::Cp437CodeOfGlyph(ch);
    if (!code) {
      problem = name + " holds " + CodePointName(ch) + ", which code page 437 cannot hold";
      return std::nullopt;
    }
    bytes += static_cast<char>(*code);
  }
  if (!text.valid) {
    problem = name + " is not valid UTF-8";
    return std::nullopt;
  }
  const std::size_t width = FieldLayout(column.field).width;
  if (bytes.size() > width) {
    problem = name + " is " + std::to_string(bytes.size()) + " characters long; " +
              std::to_string(width) + " at most";
    return std::nullopt;
  }
  return bytes;
}

// Digits only, 1 to 500 (leading zeros allowed).
std::optional<std::int32_t> RecordNumber(std::string_view field) {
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

bool IsHeader(const ScannedRow& row) {
  if (row.fields.size() != HeaderNames.size()) return false;
  for (std::size_t i = 0; i < HeaderNames.size(); ++i) {
    if (row.fields[i].bytes != HeaderNames[i]) return false;
  }
  return true;
}

}  // namespace

std::string ExportCsv(std::string_view bank) {
  std::string out(CsvHeader);
  out += "\r\n";
  for (std::int32_t n = 1; n <= MaxQuestions; ++n) {
    if (static_cast<std::size_t>(n - 1) * RecordSize >= bank.size()) break;
    const QuestionRecord record = RecordAt(bank, n);
    if (record.IsEmptySlot()) continue;
    out += std::to_string(n);
    for (const TextColumn& column : TextColumns) {
      out += ',';
      AppendText(out, record.FieldText(column.field));
    }
    out += "\r\n";
  }
  return out;
}

CsvImport ImportCsv(std::string_view csv) {
  if (csv.starts_with(ByteOrderMark)) csv.remove_prefix(ByteOrderMark.size());
  Scanner scanner(csv);
  scanner.Run();
  std::vector<Problem> problems = std::move(scanner.problems);
  const Positions positions(csv);
  CsvImport result;

  const std::vector<ScannedRow>& rows = scanner.rows;
  if (rows.empty()) {
    problems.push_back({0, "the header row " + std::string(CsvHeader) + " is missing"});
  } else if (!rows.front().broken && !IsHeader(rows.front())) {
    problems.push_back({rows.front().fields.front().start,
                        "the first row must be the header " + std::string(CsvHeader)});
  }

  std::map<std::int32_t, int> first_line;  // record number -> the line that named it
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const ScannedRow& row = rows[r];
    if (row.broken) continue;
    const std::vector<ScannedField>& fields = row.fields;
    if (fields.size() != HeaderNames.size()) {
      // Where the row goes wrong: its first field too many, or its start.
      const std::size_t at = fields.size() > HeaderNames.size() ? fields[HeaderNames.size()].start
                                                                : fields.front().start;
      problems.push_back(
          {at, "the row has " + std::to_string(fields.size()) + " fields; 7 are expected"});
      continue;
    }
    bool taken = true;
    const std::optional<std::int32_t> number = RecordNumber(fields[0].bytes);
    if (!number) {
      problems.push_back({fields[0].start, "the number must be a whole number from 1 to 500"});
      taken = false;
    } else if (const auto seen = first_line.find(*number); seen != first_line.end()) {
      problems.push_back({fields[0].start, "number " + std::to_string(*number) +
                                               " is given twice (first on line " +
                                               std::to_string(seen->second) + ")"});
      taken = false;
    } else {
      first_line[*number] = positions.At(fields[0].start).first;
    }
    CsvRow parsed{number.value_or(0), QuestionRecord{}};
    parsed.record.SetQuestionNo(static_cast<std::int16_t>(parsed.number));
    for (std::size_t i = 0; i < TextColumns.size(); ++i) {
      std::string problem;
      const std::optional<std::string> text =
          ToCodePage(fields[i + 1].bytes, TextColumns[i], problem);
      if (!text) {
        problems.push_back({fields[i + 1].start, std::move(problem)});
        taken = false;
        continue;
      }
      parsed.record.StoreField(TextColumns[i].field, *text);
    }
    if (taken) result.rows.push_back(std::move(parsed));
  }

  std::stable_sort(problems.begin(), problems.end(),
                   [](const Problem& a, const Problem& b) { return a.offset < b.offset; });
  for (Problem& problem : problems) {
    const auto [line, column] = positions.At(problem.offset);
    result.problems.push_back({line, column, std::move(problem.what)});
  }
  return result;
}

std::string FormatProblem(std::string_view shown, const CsvProblem& problem) {
  return std::string(shown) + ":" + std::to_string(problem.line) + ":" +
         std::to_string(problem.column) + ": " + problem.what + "\n";
}

void ApplyRows(std::string& bank, const std::vector<CsvRow>& rows) {
  for (const CsvRow& row : rows) {
    const std::size_t start = static_cast<std::size_t>(row.number - 1) * RecordSize;
    if (bank.size() < start + RecordSize) bank.resize(start + RecordSize, '\0');
    std::copy_n(reinterpret_cast<const char*>(row.record.bytes().data()), RecordSize,
                bank.begin() + static_cast<std::ptrdiff_t>(start));
  }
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
