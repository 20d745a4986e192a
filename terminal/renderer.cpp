#include "terminal/renderer.h"

#include <algorithm>

#include "common/cp437.h"
#include "common/utf8.h"

namespace terminal {
namespace {

// SGR colour numbers of the DOS colours 0-7 (DOS order: black, blue, green, cyan, red,
// magenta, brown, light grey; ANSI numbers them differently).
constexpr std::array<int, 8> AnsiOfDos = {0, 4, 2, 6, 1, 5, 3, 7};

int FgCode(std::uint8_t fg) {
  return (fg < 8 ? 30 : 90) + AnsiOfDos[fg & 7];
}
int BgCode(std::uint8_t bg) {
  return 40 + AnsiOfDos[bg & 7];
}

// Each code's glyph in UTF-8, worked out once.
struct Glyph {
  char bytes[4] = {};
  std::uint8_t length = 0;
  bool blank = false;
};

std::array<Glyph, 256> MakeGlyphs() {
  std::array<Glyph, 256> glyphs{};
  for (int code = 0; code < 256; ++code) {
    const char32_t ch = common::Cp437Glyph(static_cast<std::uint8_t>(code));
    std::string utf8;
    common::AppendUtf8(utf8, ch);
    Glyph& glyph = glyphs[static_cast<std::size_t>(code)];
    std::copy(utf8.begin(), utf8.end(), glyph.bytes);
    glyph.length = static_cast<std::uint8_t>(utf8.size());
    glyph.blank = ch == U' ';
  }
  return glyphs;
}

// Made at the first screen drawn, not at every start (the whole-bank commands draw none).
const Glyph& GlyphOf(std::uint8_t code) {
  static const std::array<Glyph, 256> glyphs = MakeGlyphs();
  return glyphs[code];
}

bool IsBlank(std::uint8_t code) {
  return GlyphOf(code).blank;
}

void AppendGlyph(std::string& out, std::uint8_t code) {
  const Glyph& glyph = GlyphOf(code);
  out.append(glyph.bytes, glyph.length);
}

// A blank shows only its background, so its foreground and blink do not matter.
bool LooksSame(const Cell& shown, const Cell& want) {
  if (IsBlank(want.code)) return IsBlank(shown.code) && shown.attr.bg == want.attr.bg;
  return shown == want;
}

// What the terminal shows where nothing is known of it, or where it erased without colours: it
// looks like no cell of the model (whose backgrounds are 0-7).
constexpr Cell Unknown{32, Attr{7, 8, false}};

std::string Csi(int n, char final) {
  return "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + final;
}

// `n` rows down, in the same column, from a row at least `n` above the last (where a line feed
// moves and does not scroll): line feeds for up to three rows, where they are shorter than CUD
// (they hold the refused answer's scroll of bench/least_bytes within its goal), else CUD.
std::string Down(int n) {
  return n <= 3 ? std::string(static_cast<std::size_t>(n), '\n') : Csi(n, 'B');
}

std::string Cup(int row, int col) {
  if (row == 0 && col == 0) return "\x1b[H";
  if (col == 0) return "\x1b[" + std::to_string(row + 1) + "H";
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

// Row `row` of the model into `out`, colours kept to their ranges (fg 0-15, bg 0-7).
void CopyModelRow(const CellScreen& model, int row, std::array<Cell, Cols>& out) {
  for (int c = 0; c < Cols; ++c) {
    out[c] = model.at(row, c);
    out[c].attr.fg &= 15;
    out[c].attr.bg &= 7;
  }
}

std::array<Cell, Cols> ModelRow(const CellScreen& model, int row) {
  std::array<Cell, Cols> out;
  CopyModelRow(model, row, out);
  return out;
}

}  // namespace

// Writes cells, moves and SGRs into `out`, keeping the pen and the shown row up to date.
class Renderer::Painter {
 public:
  Painter(int term_cols, Pen& pen, std::string& out)
      : term_cols_(term_cols), pen_(pen), out_(out) {}

  // Brings the cursor to (r, c) by the cheapest of CUP, or of CUU, CUD or line feeds with CR,
  // CUF or CUB, or by reprinting the unchanged cells in between (only when that needs no SGR and
  // costs fewer bytes; the six scenes of bench/least_bytes need it within their goal). On a tie,
  // CUP. A line feed moves down without scrolling: the output is not processed (raw mode), no
  // region is in force outside a scroll, and the rows it leaves are above the target, so never
  // the terminal's last.
  void MoveTo(int r, int c, const Row& model, Row& shown) {
    if (pen_.row == r && pen_.col == c) return;
    std::string best = Cup(r, c);
    if (pen_.row && pen_.col) {
      const int p = *pen_.col;
      const int down = r - *pen_.row;
      std::string rel = down < 0 ? Csi(-down, 'A') : Down(down);
      if (c == 0 && p != 0) {
        rel += '\r';
      } else if (c > p) {
        rel += Csi(c - p, 'C');
      } else if (c < p) {
        rel += Csi(p - c, 'D');
      }
      if (rel.size() < best.size()) best = rel;
      if (down == 0 && p < c) {
        const int cost = ReprintCost(p, c, model);
        if (cost >= 0 && static_cast<std::size_t>(cost) < best.size()) {
          for (int i = p; i < c; ++i) {
            AppendGlyph(out_, model[i].code);
            shown[i] = Cell{model[i].code, PenAttr()};
          }
          pen_.col = c;
          return;
        }
      }
    }
    out_ += best;
    pen_.row = r;
    pen_.col = c;
  }

  // Sets the attributes `want` needs: all of them for a glyph; for a blank only the
  // background and some known foreground (so erased or blank areas never use the default).
  void SetAttrs(const Cell& want) {
    if (IsBlank(want.code)) {
      SetPen(std::nullopt, pen_.fg.value_or(want.attr.fg), want.attr.bg);
    } else {
      SetPen(want.attr.blink, want.attr.fg, want.attr.bg);
    }
  }

  // One SGR with only the components that differ from the pen; nullopt blink: leave it.
  void SetPen(std::optional<bool> blink, std::uint8_t fg, std::uint8_t bg) {
    std::string params;
    auto add = [&params](int v) {
      if (!params.empty()) params += ';';
      params += std::to_string(v);
    };
    if (blink && pen_.blink != blink) {
      add(*blink ? 5 : 25);
      pen_.blink = blink;
    }
    if (pen_.fg != fg) {
      add(FgCode(fg));
      pen_.fg = fg;
    }
    if (pen_.bg != bg) {
      add(BgCode(bg));
      pen_.bg = bg;
    }
    if (!params.empty()) out_ += "\x1b[" + params + "m";
  }

  void Put(int r, int c, const Row& model, Row& shown) {
    MoveTo(r, c, model, shown);
    SetAttrs(model[c]);
    AppendGlyph(out_, model[c].code);
    shown[c] = Cell{model[c].code, PenAttr()};
    Advance(c);
  }

  // A blank in its own foreground too: the one under the cursor, since many terminals draw the
  // cursor in the colour of the cell beneath, as the DOS screen did.
  void PutInItsColours(int r, int c, const Row& model, Row& shown, const Cell& cell) {
    MoveTo(r, c, model, shown);
    SetPen(std::nullopt, cell.attr.fg, cell.attr.bg);
    AppendGlyph(out_, cell.code);
    shown[c] = Cell{cell.code, PenAttr()};
    Advance(c);
  }

  // ED from (r, c): the rest of the row and every row below become blanks in `fg` and the
  // background of want[r][c].
  void EraseBelow(int r, int c, int view_rows, int view_cols, const View& want, View& shown,
                  std::uint8_t fg) {
    MoveTo(r, c, want[r], shown[r]);
    SetPen(std::nullopt, fg, want[r][c].attr.bg);
    out_ += "\x1b[J";
    for (int row = r; row < view_rows; ++row) {
      for (int i = row == r ? c : 0; i < view_cols; ++i) shown[row][i] = Cell{32, PenAttr()};
    }
  }

  // After a glyph written in column c. In the last column the terminal's cursor waits to wrap:
  // its position is not a cell.
  void Advance(int c) {
    if (c + 1 >= term_cols_) {
      pen_.row.reset();
      pen_.col.reset();
    } else {
      pen_.col = c + 1;
    }
  }

  Attr PenAttr() const {
    return Attr{pen_.fg.value_or(7), pen_.bg.value_or(0), pen_.blink.value_or(false)};
  }

 private:
  // Bytes to reprint cells [p, c) as they are with the current pen, or -1 if an SGR is needed.
  int ReprintCost(int p, int c, const Row& model) const {
    int cost = 0;
    for (int i = p; i < c; ++i) {
      const Cell& cell = model[i];
      const bool fits = IsBlank(cell.code) ? pen_.fg.has_value() && pen_.bg == cell.attr.bg
                                           : pen_.fg == cell.attr.fg && pen_.bg == cell.attr.bg &&
                                                 pen_.blink == cell.attr.blink;
      if (!fits) return -1;
      cost += GlyphOf(cell.code).length;
    }
    return cost;
  }

  int term_cols_;
  Pen& pen_;
  std::string& out_;
};

void Renderer::SetTerminalSize(int rows, int cols) {
  rows = std::max(rows, 1);
  cols = std::max(cols, 1);
  if (rows == rows_ && cols == cols_) return;
  rows_ = rows;
  cols_ = cols;
  Invalidate();
}

void Renderer::SetBackgroundColorErase(bool bce) {
  if (bce == bce_) return;
  bce_ = bce;
  Invalidate();
}

void Renderer::Invalidate() {
  // The terminal may have been touched by others (resize, suspend): forget what it shows.
  valid_ = false;
  pen_ = Pen{};
  cursor_visible_.reset();
  cursor_shape_.reset();
}

int Renderer::ViewRows() const {
  return std::min(rows_, Rows);
}
int Renderer::ViewCols() const {
  return std::min(cols_, Cols);
}

Renderer::Position Renderer::CursorOnTerminal(const Cursor& cursor) const {
  return Position{std::clamp(cursor.row, 0, Rows - 1) - top_,
                  std::clamp(cursor.col, 0, ViewCols() - 1)};
}

void Renderer::FollowCursor(const CellScreen& model) {
  const int row = std::clamp(model.cursor.row, 0, Rows - 1);
  if (row < top_) top_ = row;
  if (row >= top_ + ViewRows()) top_ = row - ViewRows() + 1;
  top_ = std::clamp(top_, 0, Rows - ViewRows());
}

// Forgets what the terminal shows. Without background colour erase only a terminal larger than
// the view is erased, for what lies outside it (every cell of the view is drawn); with it, the
// plan of the update erases the whole screen.
void Renderer::FullRedrawStart(std::string& out) {
  valid_ = true;
  for (Row& row : shown_) row.fill(Unknown);
  if (!bce_ && (rows_ > ViewRows() || cols_ > ViewCols())) {
    out += "\x1b[H\x1b[2J";
    pen_.row = 0;
    pen_.col = 0;
  }
}

void Renderer::PaintRow(int r, const Row& model, std::string& out, int limit) {
  Painter paint(cols_, pen_, out);
  for (int c = 0; c < std::min(limit, ViewCols()); ++c) {
    if (!LooksSame(shown_[r][c], model[c])) paint.Put(r, c, model, shown_[r]);
  }
}

std::optional<Renderer::Position> Renderer::TailStart(const View& want) const {
  const int rows = ViewRows();
  const int cols = ViewCols();
  const Cell& last = want[rows - 1][cols - 1];
  if (!IsBlank(last.code)) return std::nullopt;
  for (int r = rows - 1; r >= 0; --r) {
    for (int c = cols - 1; c >= 0; --c) {
      if (!IsBlank(want[r][c].code) || want[r][c].attr.bg != last.attr.bg) {
        return c + 1 < cols ? Position{r, c + 1} : Position{r + 1, 0};
      }
    }
  }
  return Position{0, 0};
}

std::optional<Renderer::Position> Renderer::FirstWrongInTail(const View& want, Position tail,
                                                             const RowSet& rows) const {
  for (int r = tail.row; r < ViewRows(); ++r) {
    if (!rows[static_cast<std::size_t>(r)]) continue;
    for (int c = r == tail.row ? tail.col : 0; c < ViewCols(); ++c) {
      if (!LooksSame(shown_[r][c], want[r][c])) return Position{r, c};
    }
  }
  return std::nullopt;
}

void Renderer::RunPlan(const Plan& plan, const View& want, const Cursor& cursor, std::string& out) {
  if (plan.scroll) ScrollBand(*plan.scroll, want, out);
  if (plan.erase_screen) EraseScreen(want, out);
  std::optional<Position> erase_from;
  if (plan.erase_tail) {
    if (const std::optional<Position> tail = TailStart(want)) {
      erase_from = FirstWrongInTail(want, *tail, plan.rows);
    }
  }
  for (int r = 0; r < ViewRows(); ++r) {
    if (!plan.rows[static_cast<std::size_t>(r)]) continue;
    if (erase_from && r == erase_from->row) {
      // The cells before the erase, then the erase; all below it is the tail's blanks.
      PaintRow(r, want[r], out, erase_from->col);
      Painter(cols_, pen_, out)
          .EraseBelow(
              r, erase_from->col, ViewRows(), ViewCols(), want, shown_,
              EraseForeground(*erase_from, want[r][erase_from->col].attr.bg, pen_.fg.value_or(7)));
      break;
    }
    PaintRow(r, want[r], out);
  }
  if (cursor.visible) {
    const auto [r, c] = cursor_on_terminal_;
    Painter paint(cols_, pen_, out);
    const Cell& shown = shown_[r][c];
    if (IsBlank(cursor_cell_.code) && shown.attr.fg != cursor_cell_.attr.fg) {
      paint.PutInItsColours(r, c, want[r], shown_[r], cursor_cell_);
    }
    paint.MoveTo(r, c, want[r], shown_[r]);
  }
}

// Scrolls the band up with line feeds at its foot inside a DECSTBM region (none when the band is
// the whole terminal), then resets the region. The terminal fills the rows it brings in with the
// pen's background: it is set first to the one most of their blanks need.
void Renderer::ScrollBand(const Band& band, const View& want, std::string& out) {
  const int fresh = band.last - band.by + 1;
  std::array<int, 8> blank_bg{};
  for (int r = fresh; r <= band.last; ++r) {
    for (int c = 0; c < ViewCols(); ++c) {
      if (IsBlank(want[r][c].code)) ++blank_bg[want[r][c].attr.bg];
    }
  }
  std::uint8_t bg = pen_.bg.value_or(0);
  for (std::uint8_t b = 0; b < 8; ++b) {
    if (blank_bg[b] > blank_bg[bg]) bg = b;
  }
  Painter paint(cols_, pen_, out);
  paint.SetPen(std::nullopt, pen_.fg.value_or(7), bg);

  // Line feeds on the band's last row, not SU, which the Linux console lacks.
  const std::string feeds(static_cast<std::size_t>(band.by), '\n');
  if (band.first == 0 && band.last == rows_ - 1) {
    // The terminal's last row: reached from a known cell by CUD or line feeds (none scrolls
    // before it), which keep the column, when that is shorter than CUP to its first column (the
    // refused answer's scroll of bench/least_bytes needs it within its goal).
    std::string to_last = Cup(band.last, 0);
    int col = 0;
    if (pen_.row && pen_.col) {
      std::string straight = Down(band.last - *pen_.row);
      if (straight.size() < to_last.size()) {
        to_last = std::move(straight);
        col = *pen_.col;
      }
    }
    out += to_last + feeds;  // the cursor stays at the foot of the band
    pen_.row = band.last;
    pen_.col = col;
  } else {
    const std::string region = std::to_string(band.first + 1) + ";" + std::to_string(band.last + 1);
    out += "\x1b[" + region + "r" + Cup(band.last, 0) + feeds + "\x1b[r";
    // DECSTBM sends the cursor home on most terminals but not on all: its position is unknown.
    pen_.row.reset();
    pen_.col.reset();
  }

  std::move(shown_.begin() + band.first + band.by, shown_.begin() + band.last + 1,
            shown_.begin() + band.first);
  Row blank;
  blank.fill(Cell{32, paint.PenAttr()});
  std::fill(shown_.begin() + fresh, shown_.begin() + band.last + 1, blank);
}

// ED 2, which leaves the cursor where it is, in the background most of `want`'s blanks have (the
// foreground stays, as for every erase: blanks do not show it).
// The foreground to erase the screen in: that of the blank the cursor will show on, when it is
// one the erase makes (its colour is seen; the others' is not), else `otherwise`.
std::uint8_t Renderer::EraseForeground(Position from, std::uint8_t bg,
                                       std::uint8_t otherwise) const {
  const auto [r, c] = cursor_on_terminal_;
  const bool in_range = r > from.row || (r == from.row && c >= from.col);
  const bool under_erase = in_range && IsBlank(cursor_cell_.code) && cursor_cell_.attr.bg == bg;
  return cursor_wanted_ && under_erase ? cursor_cell_.attr.fg : otherwise;
}

void Renderer::EraseScreen(const View& want, std::string& out) {
  std::array<int, 8> blank_bg{};
  for (int r = 0; r < ViewRows(); ++r) {
    for (int c = 0; c < ViewCols(); ++c) {
      if (IsBlank(want[r][c].code)) ++blank_bg[want[r][c].attr.bg];
    }
  }
  const auto bg = static_cast<std::uint8_t>(std::max_element(blank_bg.begin(), blank_bg.end()) -
                                            blank_bg.begin());
  Painter paint(cols_, pen_, out);
  paint.SetPen(std::nullopt, EraseForeground(Position{0, 0}, bg, pen_.fg.value_or(7)), bg);
  out += "\x1b[2J";
  for (Row& row : shown_) row.fill(Cell{32, paint.PenAttr()});
}

void Renderer::Choose(const std::vector<Plan>& plans, const View& want, const Cursor& cursor,
                      std::string& out) {
  // Each plan is tried out; the fewest bytes win, the first of them on a tie.
  const View shown = shown_;
  const Pen pen = pen_;
  std::string best;
  View best_shown;
  Pen best_pen;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    shown_ = shown;
    pen_ = pen;
    std::string trial;
    RunPlan(plans[i], want, cursor, trial);
    if (i == 0 || trial.size() < best.size()) {
      best = std::move(trial);
      best_shown = shown_;
      best_pen = pen_;
    }
  }
  shown_ = best_shown;
  pen_ = best_pen;
  out += best;
}

std::string Renderer::Update(CellScreen& model) {
  std::string out;
  if (!started_) {
    out += "\x1b[0m";
    pen_.fg.reset();
    pen_.bg.reset();
    pen_.blink = false;
    started_ = true;
  }
  const Cursor& cursor = model.cursor;
  // Hide first, so that the cursor does not wander visibly while the screen is drawn.
  if (!cursor.visible && cursor_visible_ != false) {
    out += "\x1b[?25l";
    cursor_visible_ = false;
  }

  FollowCursor(model);
  cursor_on_terminal_ = CursorOnTerminal(cursor);
  cursor_wanted_ = cursor.visible;
  cursor_cell_ = model.at(top_ + cursor_on_terminal_.row, cursor_on_terminal_.col);
  cursor_cell_.attr.fg &= 15;  // as every row is copied (CopyModelRow)
  cursor_cell_.attr.bg &= 7;
  // The model's account of what changed holds when this renderer took the last one, the
  // terminal still shows what it drew then, and the view is the whole model.
  const ScreenChanges changes = model.TakeChanges();
  const bool drawn = valid_;
  const bool told = drawn && !changes.all && changes.since == seen_ && ViewRows() == Rows;
  seen_ = model.stamp();
  if (!valid_) FullRedrawStart(out);

  const int rows = ViewRows();
  RowSet all_rows;
  for (int r = 0; r < rows; ++r) all_rows.set(static_cast<std::size_t>(r));
  RowSet check = all_rows;  // the rows that may differ from what the terminal shows
  // A first draw erases the whole screen; a band the model scrolled goes out as a scroll (the
  // refused answer of bench/least_bytes needs it within its goal), and then only the rows the
  // model changed differ; an erase to the end of the screen serves where rows go blank (the
  // field editor's repeat pass and the cleared line of bench/typing_cpu need it).
  Plan plan{std::nullopt, bce_ && !drawn, false, all_rows};
  if (told) {
    check = changes.rows;
    plan.rows = changes.rows;
    if (changes.by > 0) {
      for (int r = changes.first; r <= changes.last; ++r) check.set(static_cast<std::size_t>(r));
      if (bce_) {
        plan.scroll = Band{changes.first, changes.last, changes.by};
      } else {
        plan.rows = check;
      }
    }
  }
  // (For one row, its blanks cost no more than the erase.)
  plan.erase_tail = bce_ && check.count() >= 2;
  // A band at the top that ends one row above the terminal's last (a text window over a status
  // line) scrolls the whole screen, without a region: the last row moves up with it and is
  // painted again (the refused answer's goal again).
  if (plan.scroll && plan.scroll->first == 0 && plan.scroll->last == rows_ - 2 && rows_ == rows) {
    for (int r = plan.scroll->last - plan.scroll->by + 1; r < rows; ++r) {
      plan.rows.set(static_cast<std::size_t>(r));
    }
    plan.scroll->last = rows - 1;
  }

  // The rows as the model holds them; one that is not checked looks the same on the terminal, so
  // its picture stands in for it.
  View& want = want_;
  for (int r = 0; r < rows; ++r) {
    if (check[static_cast<std::size_t>(r)]) {
      CopyModelRow(model, top_ + r, want[r]);
    } else {
      want[r] = shown_[r];
    }
  }
  // Most of the screen drawn anew: erasing all of it first may be shorter (the editor menu drawn
  // over a shown question needs it within its goal).
  if (bce_ && drawn && (!told || changes.rows.count() * 2 >= static_cast<std::size_t>(rows))) {
    Choose({plan, Plan{std::nullopt, true, false, all_rows}}, want, cursor, out);
  } else {
    RunPlan(plan, want, cursor, out);
  }

  if (cursor.visible) {
    if (cursor_shape_ != cursor.shape) {
      out += cursor.shape == CursorShape::Block ? "\x1b[2 q" : "\x1b[4 q";
      cursor_shape_ = cursor.shape;
    }
    if (cursor_visible_ != true) {
      out += "\x1b[?25h";
      cursor_visible_ = true;
    }
  }

  out.append(static_cast<std::size_t>(std::max(model.pending_bells, 0)), '\a');
  model.pending_bells = 0;
  return out;
}

std::string Renderer::Finish(CellScreen& model) {
  std::string out = Update(model);
  out += "\x1b[0m";
  pen_.fg.reset();
  pen_.bg.reset();
  pen_.blink = false;
  const auto [r, c] = cursor_on_terminal_;
  Painter(cols_, pen_, out).MoveTo(r, c, ModelRow(model, top_ + r), shown_[r]);
  out += "\x1b[?25h\x1b[0 q";
  Invalidate();
  return out;
}

}  // namespace terminal
