#include "tests/support/screen_table.h"

#include <algorithm>
#include <initializer_list>
#include <sstream>

#include "tests/support/pty_session.h"
#include "tests/support/screen_oracle.h"

namespace testkit {
namespace {

// Collects the first few differences of each row, so one failure says enough to mend it.
class Differences {
 public:
  void Add(int row, const std::string& what) {
    if (row != row_) {
      row_ = row;
      in_row_ = 0;
    }
    if (in_row_++ < ShownPerRow && shown_ < Shown) {
      ++shown_;
      out_ << "\n  " << what;
    }
    ++count_;
  }
  testing::AssertionResult Result(const std::string& context) const {
    if (count_ == 0) return testing::AssertionSuccess();
    testing::AssertionResult r = testing::AssertionFailure();
    r << count_ << " difference(s)" << out_.str();
    if (count_ > shown_) r << "\n  ...";
    if (!context.empty()) r << "\n" << context;
    return r;
  }

 private:
  static constexpr int Shown = 12;
  static constexpr int ShownPerRow = 2;
  int count_ = 0;
  int shown_ = 0;
  int row_ = 0;
  int in_row_ = 0;
  std::ostringstream out_;
};

// The listed texts of one row: usually one, several where a row changes colour part-way.
using RowTexts = std::vector<const ScreenRow*>;

RowTexts TextsOf(const ExpectedScreen& screen, int row) {
  RowTexts texts;
  for (const ScreenRow& listed : screen.rows) {
    if (listed.row == row) texts.push_back(&listed);
  }
  return texts;
}

// What cell `col` (1-based) of a row with `texts` holds; `is_text` tells a cell of a listed text.
terminal::Cell WantedCell(const RowTexts& texts, int col, int background, bool& is_text) {
  for (const ScreenRow* row : texts) {
    if (col >= row->col && col < row->col + static_cast<int>(row->text.size())) {
      is_text = true;
      return terminal::Cell{
          static_cast<std::uint8_t>(row->text[col - row->col]),
          {static_cast<std::uint8_t>(row->fg), static_cast<std::uint8_t>(row->bg), false}};
    }
  }
  is_text = false;
  return terminal::Cell{32, {dos::LightGrey, static_cast<std::uint8_t>(background), false}};
}

// The pieces one after another. Built by appending only: a text put in front of another
// (literal + temporary string) is an insert at its start, which GCC 12's -Wrestrict
// misjudges at -O2 and above.
std::string Cat(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text.append(piece);
  return text;
}

std::string Joined(const RowTexts& texts) {
  std::string text;
  for (const ScreenRow* row : texts) {
    if (!text.empty()) text += '|';
    text += row->text;
  }
  return text;
}

std::string Where(int row, int col) {
  return Cat({"row ", std::to_string(row), " col ", std::to_string(col), ": "});
}

std::string Quoted(std::string_view text) {
  return Cat({"\"", text, "\""});
}

void CompareModelRow(const terminal::CellScreen& model, int row, const RowTexts& want,
                     int background, Differences& diffs) {
  for (int col = 1; col <= terminal::Cols; ++col) {
    bool is_text = false;
    const terminal::Cell wanted = WantedCell(want, col, background, is_text);
    const terminal::Cell& got = model.at(row - 1, col - 1);
    if (got.code != wanted.code) {
      diffs.Add(row,
                Cat({Where(row, col), "code ", std::to_string(got.code), ", wanted ",
                     std::to_string(wanted.code), " (row wanted ", Quoted(Joined(want)), ")"}));
    } else if (is_text ? got.attr != wanted.attr
                       : got.attr.bg != wanted.attr.bg || got.attr.blink) {
      diffs.Add(row, Cat({Where(row, col), "colour ", std::to_string(got.attr.fg), " on ",
                          std::to_string(got.attr.bg), got.attr.blink ? " blinking" : "",
                          ", wanted ", is_text ? std::to_string(wanted.attr.fg) : "a blank", " on ",
                          std::to_string(wanted.attr.bg)}));
    }
  }
}

void CompareTerminalRow(const PtySession& s, int terminal_row, int model_row, const RowTexts& want,
                        int background, Differences& diffs) {
  for (int col = 1; col <= s.cols(); ++col) {
    const VtermScreen::CellView got = s.terminal().Cell(terminal_row - 1, col - 1);
    if (model_row > terminal::Rows || col > terminal::Cols) {
      if (got.ch != 0 && got.ch != U' ') {
        diffs.Add(terminal_row, Cat({Where(terminal_row, col), "drawn outside"}));
      }
      continue;
    }
    bool is_text = false;
    const terminal::Cell wanted = WantedCell(want, col, background, is_text);
    if (std::string diff = CompareCell(wanted, got); !diff.empty()) {
      diffs.Add(terminal_row,
                Cat({Where(terminal_row, col), diff, " (wanted code ", std::to_string(wanted.code),
                     ", DOS colour ", is_text ? std::to_string(wanted.attr.fg) : "blank", " on ",
                     std::to_string(wanted.attr.bg), "; row wanted ", Quoted(Joined(want)), ")"}));
    }
  }
}

}  // namespace

const ScreenRow* ExpectedScreen::Find(int row) const {
  for (const ScreenRow& listed : rows) {
    if (listed.row == row) return &listed;
  }
  return nullptr;
}

std::string ExpectedScreen::Text(int row) const {
  std::string text;
  for (const ScreenRow* listed : TextsOf(*this, row)) {
    const auto from = static_cast<std::size_t>(listed->col - 1);
    if (text.size() < from + listed->text.size()) text.resize(from + listed->text.size(), ' ');
    text.replace(from, listed->text.size(), listed->text);
  }
  return text;
}

ExpectedScreen Typing(const ExpectedScreen& screen, std::string_view typed) {
  ExpectedScreen out = screen;
  ScreenRow* prompt = nullptr;
  for (ScreenRow& row : out.rows) {
    if (row.row == out.cursor_row) prompt = &row;
  }
  if (prompt == nullptr) {
    out.rows.push_back({out.cursor_row, dos::LightGrey, ""});
    prompt = &out.rows.back();
  }
  prompt->text.resize(static_cast<std::size_t>(out.cursor_col - prompt->col), ' ');
  prompt->text += typed;
  out.cursor_col += static_cast<int>(typed.size());
  return out;
}

ExpectedScreen Answered(const ExpectedScreen& screen, std::string_view answer) {
  ExpectedScreen out = Typing(screen, answer);
  ++out.cursor_row;
  out.cursor_col = 1;
  out.waits_for_line = false;
  return out;
}

ExpectedScreen Below(const ExpectedScreen& screen, const ExpectedScreen& more) {
  ExpectedScreen out = more;
  for (const ScreenRow& row : screen.rows) {
    if (more.Find(row.row) == nullptr) out.rows.push_back(row);
  }
  std::sort(out.rows.begin(), out.rows.end(),
            [](const ScreenRow& a, const ScreenRow& b) { return a.row < b.row; });
  return out;
}

std::string PlainText(const ExpectedScreen& screen) {
  std::string text;
  for (int row = 1; row < screen.cursor_row; ++row) text += screen.Text(row) + "\r\n";
  if (screen.waits_for_line) text += screen.Text(screen.cursor_row);
  return text;
}

testing::AssertionResult ModelRowShows(const terminal::CellScreen& model, const ScreenRow& want) {
  Differences diffs;
  CompareModelRow(model, want.row, {&want}, want.bg, diffs);
  return diffs.Result("");
}

testing::AssertionResult ModelShows(const terminal::CellScreen& model, const ExpectedScreen& want) {
  Differences diffs;
  for (int row = 1; row <= terminal::Rows; ++row) {
    CompareModelRow(model, row, TextsOf(want, row), want.background, diffs);
  }
  const terminal::Cursor& cursor = model.cursor;
  if (cursor.row != want.cursor_row - 1 || cursor.col != want.cursor_col - 1) {
    diffs.Add(0, Cat({"cursor at row ", std::to_string(cursor.row + 1), " col ",
                      std::to_string(cursor.col + 1), ", wanted row ",
                      std::to_string(want.cursor_row), " col ", std::to_string(want.cursor_col)}));
  }
  if (want.waits_for_line && !cursor.visible) diffs.Add(0, "cursor hidden at the prompt");
  return diffs.Result("");
}

testing::AssertionResult TerminalRowShows(const PtySession& s, const ScreenRow& want) {
  Differences diffs;
  CompareTerminalRow(s, want.row, want.row, {&want}, want.bg, diffs);
  return diffs.Result(s.ScreenDump());
}

testing::AssertionResult TerminalShows(const PtySession& s, const ExpectedScreen& want, int top) {
  Differences diffs;
  for (int row = 1; row <= s.rows(); ++row) {
    const int model_row = top + row - 1;
    CompareTerminalRow(s, row, model_row, TextsOf(want, model_row), want.background, diffs);
  }
  const CursorState cursor = s.Cursor();
  const int row = want.cursor_row - top + 1;
  const int col = std::min(want.cursor_col, s.cols());
  if (cursor.row != row || cursor.col != col) {
    diffs.Add(
        0, Cat({"cursor at row ", std::to_string(cursor.row), " col ", std::to_string(cursor.col),
                ", wanted row ", std::to_string(row), " col ", std::to_string(col)}));
  }
  if (want.waits_for_line && !cursor.visible) diffs.Add(0, "cursor hidden at the prompt");
  return diffs.Result(s.ScreenDump());
}

}  // namespace testkit
