#include "bankedit/commands/csv_scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace bankedit {
namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
// The first line decides the separator; a first line longer than this is judged by its start.
constexpr std::size_t FirstLineLimit = 64 * 1024;
// A gathered field's room grows by this much at a time once it is this long: a long field must
// not cost thousands of growths of itself.
constexpr std::size_t FieldBlock = std::size_t{1} << 20;

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// The separator the first line is written with: whichever of comma, semicolon and tab it holds
// most of (a comma when it holds none).
char ChooseSeparator(std::string_view line) {
  char chosen = ',';
  std::ptrdiff_t most = 0;
  for (const char separator : {',', ';', '\t'}) {
    const std::ptrdiff_t count = std::count(line.begin(), line.end(), separator);
    if (count > most) {
      most = count;
      chosen = separator;
    }
  }
  return chosen;
}

// How many of `bytes` are UTF-8 continuation bytes (10xxxxxx): eight at a time, a byte's top bit
// set and the next one clear.
std::size_t ContinuationBytes(std::string_view bytes) {
  constexpr std::uint64_t TopBits = 0x8080808080808080;
  std::size_t count = 0;
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    count += static_cast<std::size_t>(std::popcount(word & ~(word << 1) & TopBits));
  }
  for (; at < bytes.size(); ++at) {
    count += (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80;
  }
  return count;
}

// Where one byte comes next in a piece of text, looked for with memchr and kept until passed: a
// line end is looked for once per line, not at every field, and no byte is looked at once per
// delimiter (as find_first_of does).
class NextOf {
 public:
  NextOf(char byte, const char* end) : byte_(byte), end_(end) {}

  // The first `byte` at or after `at`, or the end.
  const char* From(const char* at) {
    if (!known_ || found_ < at) {
      const void* hit = std::memchr(at, byte_, static_cast<std::size_t>(end_ - at));
      found_ = hit != nullptr ? static_cast<const char*>(hit) : end_;
      known_ = true;
    }
    return found_;
  }

 private:
  char byte_;
  const char* end_;
  const char* found_ = nullptr;
  bool known_ = false;
};

}  // namespace

CsvPosition CsvScanner::Cursor::Before(char next) const {
  if (after_cr_ && next != '\n') return {line_ + 1, 1};
  return {line_, column_};
}

CsvPosition CsvScanner::Cursor::AtEnd() const {
  if (after_cr_) return {line_ + 1, 1};
  return {line_, column_};
}

void CsvScanner::Cursor::Pass(std::string_view bytes) {
  // Up to the first line end only the column moves: by the bytes that start a character (all but
  // UTF-8's continuation bytes), counted eight at a time.
  if (!after_cr_) {
    const auto* cr = static_cast<const char*>(std::memchr(bytes.data(), '\r', bytes.size()));
    const auto* lf = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
    const std::size_t plain =
        static_cast<std::size_t>(std::min(cr != nullptr ? cr : bytes.data() + bytes.size(),
                                          lf != nullptr ? lf : bytes.data() + bytes.size()) -
                                 bytes.data());
    column_ += static_cast<int>(plain - ContinuationBytes(bytes.substr(0, plain)));
    bytes.remove_prefix(plain);
  }
  for (const char byte : bytes) {
    if (after_cr_) {
      after_cr_ = false;
      ++line_;
      column_ = 1;
      if (byte == '\n') continue;  // the rest of a CR LF
    }
    if (byte == '\n') {
      ++line_;
      column_ = 1;
    } else {
      if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++column_;
      after_cr_ = byte == '\r';
    }
  }
}

CsvScanner::FieldBytes::~FieldBytes() {
  Release();
}

void CsvScanner::FieldBytes::Append(std::string_view bytes) {
  if (bytes.size() > room_ - size_) {
    if (bytes.size() > SIZE_MAX - FieldBlock - size_) throw std::bad_alloc();
    // Doubled up to a block (a short field takes little room), then a block at a time.
    const std::size_t needed = size_ + bytes.size();
    const std::size_t room = needed <= FieldBlock
                                 ? std::max(std::bit_ceil(needed), std::size_t{64})
                                 : (needed + FieldBlock - 1) / FieldBlock * FieldBlock;
    void* grown = std::realloc(data_, room);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    room_ = room;
  }
  if (!bytes.empty()) std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

void CsvScanner::FieldBytes::Release() {
  std::free(data_);
  data_ = nullptr;
  size_ = room_ = 0;
}

CsvScanner::CsvScanner(CsvEvents& events) : events_(events) {}

CsvScanner::~CsvScanner() = default;

void CsvScanner::Start(std::string_view first_line) {
  separator_ = ChooseSeparator(first_line);
  started_ = true;
}

void CsvScanner::Feed(std::string_view bytes) {
  if (at_text_start_) {
    // A first piece that tells whether the mark is there is read where it lies, not copied.
    if (first_bytes_.empty() && bytes.size() >= ByteOrderMark.size()) {
      at_text_start_ = false;
      if (bytes.starts_with(ByteOrderMark)) bytes.remove_prefix(ByteOrderMark.size());
      Feed(bytes);
      return;
    }
    // The mark may itself come in pieces: held until three bytes tell.
    first_bytes_.append(bytes);
    if (first_bytes_.size() < ByteOrderMark.size() && ByteOrderMark.starts_with(first_bytes_)) {
      return;
    }
    at_text_start_ = false;
    std::string held = std::move(first_bytes_);
    first_bytes_.clear();
    std::string_view rest = held;
    if (rest.starts_with(ByteOrderMark)) rest.remove_prefix(ByteOrderMark.size());
    Feed(rest);
    return;
  }
  if (!started_) {
    // So is a first piece that holds the whole first line (or enough of it).
    if (first_bytes_.empty()) {
      const std::size_t end = bytes.find_first_of("\r\n");
      if (end != std::string_view::npos || bytes.size() >= FirstLineLimit) {
        Start(bytes.substr(0, end));
        Scan(bytes);
        return;
      }
    }
    first_bytes_.append(bytes);
    const std::size_t end = first_bytes_.find_first_of("\r\n");
    if (end == std::string::npos && first_bytes_.size() < FirstLineLimit) return;
    Start(std::string_view(first_bytes_).substr(0, end));
    const std::string held = std::move(first_bytes_);
    first_bytes_.clear();
    Scan(held);
    return;
  }
  Scan(bytes);
}

// The text is fed in segments that end at each separator, CR or LF, so that a field the grammar
// reports ends at the last byte fed, and the next field starts right after it (past the line ends
// that the parser skips between rows).
void CsvScanner::Scan(std::string_view bytes) {
  const char* const end = bytes.data() + bytes.size();
  NextOf separator(separator_, end);
  NextOf cr('\r', end);
  NextOf lf('\n', end);
  while (!bytes.empty()) {
    if (skipping_line_) {
      const char* line_end = std::min(cr.From(bytes.data()), lf.From(bytes.data()));
      const auto kept = static_cast<std::size_t>(line_end - bytes.data());
      cursor_.Pass(bytes.substr(0, kept));
      if (line_end == end) return;
      skipping_line_ = false;
      bytes.remove_prefix(kept);
    }
    const char* at = bytes.data();
    const char* stop = std::min({separator.From(at), cr.From(at), lf.From(at)});
    const std::size_t count = stop == end ? bytes.size() : static_cast<std::size_t>(stop - at) + 1;
    Segment(bytes.substr(0, count));
    bytes.remove_prefix(count);
  }
}

void CsvScanner::Segment(std::string_view segment) {
  if (awaiting_field_) {
    // Line ends between rows, and blank lines, start no field.
    if (!row_begun_ && segment.size() == 1 && IsLineEnd(segment[0])) {
      cursor_.Pass(segment);
      return;
    }
    field_start_ = cursor_.Before(segment[0]);
    awaiting_field_ = false;
    row_begun_ = true;
  }
  const std::size_t taken = Parse(segment);
  if (taken == segment.size()) {
    cursor_.Pass(segment);
    return;
  }
  // Broken quoting at byte `taken`: the row is given up, and the scan starts again, between rows,
  // at the next line end.
  events_.RowBroken(field_start_, segment[taken] == '"'
                                      ? "broken quoting: a double quote inside a field that "
                                        "does not start with one"
                                      : "broken quoting: text after a closing quote");
  state_ = State::RowNotBegun;
  field_.Release();
  row_begun_ = false;
  awaiting_field_ = true;
  const std::string_view rest = segment.substr(taken);
  const std::size_t line_end = rest.find_first_of("\r\n");
  cursor_.Pass(segment.substr(0, taken));
  if (line_end == std::string_view::npos) {
    cursor_.Pass(rest);
    skipping_line_ = true;
    return;
  }
  cursor_.Pass(rest.substr(0, line_end));
  Segment(rest.substr(line_end));
}

void CsvScanner::Finish() {
  if (at_text_start_) {
    at_text_start_ = false;
    const std::string held = std::move(first_bytes_);
    first_bytes_.clear();
    Feed(held);
  }
  if (!started_) {
    const std::string held = std::move(first_bytes_);
    first_bytes_.clear();
    Start(held.substr(0, held.find_first_of("\r\n")));
    Scan(held);
  }
  if (skipping_line_) return;
  // A last field with no byte of its own (the text ends after a separator) starts at the end.
  if (awaiting_field_ && row_begun_) field_start_ = cursor_.AtEnd();
  // An unclosed quote is broken quoting; any other row begun ends with the text.
  if (state_ == State::Quoted) {
    events_.RowBroken(awaiting_field_ ? cursor_.AtEnd() : field_start_,
                      "broken quoting: a quoted field has no closing quote");
    return;
  }
  if (state_ != State::RowNotBegun) {
    EndField({});
    EndRow();
  }
}

// RFC 4180's grammar, strict: a field is unquoted (and holds no quote) or wholly quoted, with a
// quote inside written twice and separators and line ends inside kept. Line ends between rows
// start no row. A field is reported from the bytes fed where it lies wholly in them and holds no
// doubled quote; otherwise it is gathered. `bytes` is a segment: a separator, CR or LF only at its
// end.
std::size_t CsvScanner::Parse(std::string_view bytes) {
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* at = begin;
  const char* field = begin;    // where the field's bytes not yet gathered start
  const char* quote = nullptr;  // the quote that put the grammar after one, if in these bytes
  while (at < end) {
    switch (state_) {
      case State::RowNotBegun:
      case State::FieldNotBegun: {
        const char c = *at;
        if (IsLineEnd(c)) {
          ++at;
          if (state_ == State::FieldNotBegun) {
            EndField({});
            EndRow();
          }
          continue;
        }
        if (c == separator_) {
          ++at;
          EndField({});
          state_ = State::FieldNotBegun;
          continue;
        }
        if (c == '"') {
          ++at;
          state_ = State::Quoted;
        } else {
          state_ = State::Unquoted;
        }
        field = at;
        break;
      }
      case State::Unquoted: {
        // Only the last byte of a segment can end the field, so the rest is only looked at for
        // a quote.
        const char last = end[-1];
        const bool ends_field = last == separator_ || IsLineEnd(last);
        const char* const stop = ends_field ? end - 1 : end;
        const void* stray = std::memchr(at, '"', static_cast<std::size_t>(stop - at));
        if (stray != nullptr) {
          return static_cast<std::size_t>(static_cast<const char*>(stray) - begin);
        }
        if (!ends_field) {
          field_.Append({field, static_cast<std::size_t>(end - field)});
          return bytes.size();
        }
        EndField({field, static_cast<std::size_t>(stop - field)});
        at = end;
        if (IsLineEnd(last)) {
          EndRow();
        } else {
          state_ = State::FieldNotBegun;
        }
        break;
      }
      case State::Quoted: {
        const void* found = std::memchr(at, '"', static_cast<std::size_t>(end - at));
        if (found == nullptr) {
          field_.Append({field, static_cast<std::size_t>(end - field)});
          return bytes.size();
        }
        quote = static_cast<const char*>(found);
        at = quote + 1;
        state_ = State::QuoteSeen;
        break;
      }
      case State::QuoteSeen: {
        // The field's bytes run from `field` to the quote (all gathered when the quote came in
        // an earlier piece).
        const char c = *at;
        const std::string_view held =
            quote != nullptr ? std::string_view{field, static_cast<std::size_t>(quote - field)}
                             : std::string_view{};
        if (c == '"') {
          // A doubled quote: one quote kept, and the field from here on gathered.
          field_.Append(held);
          field_.Append("\"");
          ++at;
          field = at;
          state_ = State::Quoted;
        } else if (c == separator_) {
          ++at;
          EndField(held);
          state_ = State::FieldNotBegun;
        } else if (IsLineEnd(c)) {
          ++at;
          EndField(held);
          EndRow();
        } else {
          return static_cast<std::size_t>(at - begin);
        }
        break;
      }
    }
  }
  // The text fed ends inside a field: what it holds of the field is gathered. After a quote, it
  // is the bytes before the quote; the quote's meaning waits for the next byte.
  if (state_ == State::Quoted) {
    field_.Append({field, static_cast<std::size_t>(end - field)});
  } else if (state_ == State::QuoteSeen && quote != nullptr) {
    field_.Append({field, static_cast<std::size_t>(quote - field)});
  }
  return bytes.size();
}

void CsvScanner::EndField(std::string_view tail) {
  if (field_.empty()) {
    events_.Field(tail, field_start_);
  } else {
    field_.Append(tail);
    events_.Field(field_.view(), field_start_);
    field_.Clear();
  }
  awaiting_field_ = true;
}

void CsvScanner::EndRow() {
  events_.RowEnd();
  state_ = State::RowNotBegun;
  awaiting_field_ = true;
  row_begun_ = false;
}

}  // namespace bankedit
