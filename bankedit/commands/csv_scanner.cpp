#include "bankedit/commands/csv_scanner.h"

#include <algorithm>

namespace bankedit {
namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
// The first line decides the separator; a first line longer than this is judged by its start.
constexpr std::size_t FirstLineLimit = std::size_t{64} * 1024;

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

}  // namespace

void CsvScanner::Feed(std::string_view bytes) {
  if (started_) {
    Scan(bytes);
    return;
  }
  std::size_t searched = held_.size();  // held before: no line end in it
  held_.append(bytes);
  if (!mark_known_) {
    // The mark may itself come in pieces: held until three bytes tell.
    if (held_.size() < ByteOrderMark.size() && ByteOrderMark.starts_with(held_)) return;
    mark_known_ = true;
    if (held_.starts_with(ByteOrderMark)) held_.erase(0, ByteOrderMark.size());
    searched = 0;
  }
  const std::size_t end = held_.find_first_of("\r\n", searched);
  if (end == std::string::npos && held_.size() < FirstLineLimit) return;
  Begin(end);
}

void CsvScanner::Begin(std::size_t first_line_end) {
  separator_ = ChooseSeparator(std::string_view(held_).substr(0, first_line_end));
  started_ = true;
  const std::string held = std::move(held_);
  held_ = std::string();
  Scan(held);
}

void CsvScanner::Finish() {
  if (!started_) Begin(held_.find_first_of("\r\n"));
  switch (state_) {
    case State::RowNotBegun:
    case State::SkippingLine:
      return;
    case State::Quoted:
      events_.RowBroken(field_start_, "broken quoting: a quoted field has no closing quote");
      return;
    case State::FieldNotBegun:
      // A last field with no byte of its own (the text ends after a separator) starts at the end.
      field_start_ = PositionOf(scanned_);
      break;
    case State::Unquoted:
    case State::QuoteSeen:
      break;
  }
  events_.FieldEnd(field_start_);
  events_.RowEnd();
}

CsvPosition CsvScanner::PositionOf(std::size_t offset) const {
  return {line_, static_cast<int>(offset - line_start_ - continuations_ + 1)};
}

// One byte at a time; a field's bytes are passed on in runs, each as long as the bytes fed and
// the field's doubled quotes allow.
void CsvScanner::Scan(std::string_view bytes) {
  // The grammar's state and a CR's wait are locals while a piece is scanned, which the events'
  // calls leave in registers: --import of 16 MiB at most a quarter of python3's csv module.
  State state = state_;
  bool after_cr = after_cr_;
  const char* run = bytes.data();  // where the field's bytes not yet passed on start
  const auto pass_run = [&](const char* end) {
    if (end > run) events_.FieldBytes({run, static_cast<std::size_t>(end - run)});
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (after_cr) {
      after_cr = false;
      if (c != '\n') {  // not the rest of a CR LF: the CR ended its line alone
        ++line_;
        line_start_ = scanned_ + i;
        continuations_ = 0;
      }
    }
    switch (state) {
      case State::SkippingLine:
        if (IsLineEnd(c)) state = State::RowNotBegun;
        break;
      case State::RowNotBegun:
        if (IsLineEnd(c)) break;  // blank lines start no row
        [[fallthrough]];
      case State::FieldNotBegun: {
        const CsvPosition start = PositionOf(scanned_ + i);
        field_start_ = start;
        if (c == separator_) {
          events_.FieldEnd(start);
          state = State::FieldNotBegun;
        } else if (IsLineEnd(c)) {
          events_.FieldEnd(start);
          events_.RowEnd();
          state = State::RowNotBegun;
        } else if (c == '"') {
          state = State::Quoted;
          run = bytes.data() + i + 1;
        } else {
          state = State::Unquoted;
          run = bytes.data() + i;
        }
        break;
      }
      case State::Unquoted:
        if (c == separator_ || IsLineEnd(c)) {
          pass_run(bytes.data() + i);
          events_.FieldEnd(field_start_);
          state = State::FieldNotBegun;
          if (IsLineEnd(c)) {
            events_.RowEnd();
            state = State::RowNotBegun;
          }
        } else if (c == '"') {
          events_.RowBroken(field_start_,
                            "broken quoting: a double quote inside a field that "
                            "does not start with one");
          state = State::SkippingLine;
        }
        break;
      case State::Quoted:
        if (c == '"') {
          pass_run(bytes.data() + i);
          state = State::QuoteSeen;
        }
        break;
      case State::QuoteSeen:
        if (c == '"') {
          state = State::Quoted;
          run = bytes.data() + i;  // the second quote of the two is the one kept
        } else if (c == separator_ || IsLineEnd(c)) {
          events_.FieldEnd(field_start_);
          state = State::FieldNotBegun;
          if (IsLineEnd(c)) {
            events_.RowEnd();
            state = State::RowNotBegun;
          }
        } else {
          events_.RowBroken(field_start_, "broken quoting: text after a closing quote");
          state = State::SkippingLine;
        }
        break;
    }
    if (c == '\n') {
      ++line_;
      line_start_ = scanned_ + i + 1;
      continuations_ = 0;
    } else if (c == '\r') {
      after_cr = true;
    } else if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) {
      ++continuations_;
    }
  }
  if (state == State::Unquoted || state == State::Quoted) pass_run(bytes.data() + bytes.size());
  state_ = state;
  after_cr_ = after_cr;
  scanned_ += bytes.size();
}

}  // namespace bankedit
