// The fewest bytes that turn what a terminal shows into the next screen, worked out apart from
// the renderer: a small terminal (what the bytes sent so far have drawn, the pen and the cursor)
// and a search over what a byte-frugal program could send next on a terminal with background
// colour erase.
//
// What the search may send: at most one scroll first (a band with a scrolling region, by line
// feeds on its last row after a CUP there; or the whole screen, by line feeds on the last row once
// the cursor is there, by CUP, CUD or line feeds), then the cells in reading order: moves (CUP,
// CR, CUU, CUD, line feeds above the last row, CUF, CUB, backspaces, or the cells in between
// printed again; after the last column only CUP or CR), SGRs with only the parts that change,
// glyphs, erases to the end of the row or of the screen and an erase of the whole screen before
// anything else, then the cursor to its place. Fixed costs come on top: SGR 0 before the first
// screen, the cursor hidden or shown, its shape. Each move does on xterm what the search counts:
// with the terminal's output processing off a line feed moves down one row in the same column and
// scrolls only on the region's last row, a backspace moves left one column (never sent in the
// first one), and in the pending wrap after the last column only CR and CUP put the cursor on a
// known cell.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp437.h"
#include "common/utf8.h"
#include "terminal/cell_screen.h"

namespace bench {

// A terminal of 80x25 that understands what the renderer sends: CSI moves, SGR, erases, the
// scrolling region, line feeds and CR, UTF-8 glyphs with the pending wrap at the last column.
// Erased cells take the pen's colours (background colour erase).
class TerminalPicture {
 public:
  static constexpr int Rows = terminal::Rows;
  static constexpr int Cols = terminal::Cols;
  static constexpr int Default = -1;  // the terminal's own colour

  struct Shown {
    char32_t glyph = 0;  // 0: not known (the screen before the program)
    int fg = Default, bg = Default;
    bool blink = false;
  };

  void Feed(std::string_view bytes) {
    fresh_ = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        i = Csi(bytes, i + 2);
      } else if (byte == '\r') {
        col_ = 0;
        wrap_ = false;
      } else if (byte == '\b') {
        col_ = std::max(col_ - 1, 0);
        wrap_ = false;
      } else if (byte == '\n') {
        LineFeed();
      } else if (byte >= 0x20) {
        const common::Utf8Decoder::Step step = decoder_.Feed(byte);
        if (step.status == common::Utf8Decoder::Status::Complete) Print(step.ch);
      }
    }
  }

  const Shown& at(int row, int col) const { return cells_[row][col]; }
  bool fresh() const { return fresh_; }  // nothing fed yet
  // The cursor; `known` is false in the pending wrap after the last column (and before anything
  // is fed).
  int row() const { return row_; }
  int col() const { return col_; }
  bool cursor_known() const { return !wrap_; }
  bool cursor_visible() const { return visible_; }
  int cursor_shape() const { return shape_; }  // the DECSCUSR number, -1 before any
  int fg() const { return fg_; }
  int bg() const { return bg_; }
  bool blink() const { return blink_; }

 private:
  // DOS colour numbers from ANSI ones (the same swap of 1 and 4, 3 and 6 as the other way).
  static int Dos(int ansi) { return std::array<int, 8>{0, 4, 2, 6, 1, 5, 3, 7}[ansi]; }

  std::size_t Csi(std::string_view bytes, std::size_t i) {
    std::vector<int> params(1, -1);
    bool private_mode = false;
    bool space = false;
    for (; i < bytes.size(); ++i) {
      const char ch = bytes[i];
      if (ch == '?') {
        private_mode = true;
      } else if (ch == ' ') {
        space = true;
      } else if (ch >= '0' && ch <= '9') {
        params.back() = std::max(params.back(), 0) * 10 + (ch - '0');
      } else if (ch == ';') {
        params.push_back(-1);
      } else {
        Command(ch, params, private_mode, space);
        return i;
      }
    }
    return i;
  }

  void Command(char final, const std::vector<int>& params, bool private_mode, bool space) {
    auto param = [&](std::size_t n, int fallback) {
      return n < params.size() && params[n] > 0 ? params[n] : fallback;
    };
    if (private_mode) {
      if (params[0] == 25) visible_ = final == 'h';
      return;
    }
    if (space) {
      if (final == 'q') shape_ = std::max(params[0], 0);
      return;
    }
    switch (final) {
      case 'm':
        for (const int p : params) Sgr(std::max(p, 0));
        break;
      case 'H':
        row_ = std::clamp(param(0, 1) - 1, 0, Rows - 1);
        col_ = std::clamp(param(1, 1) - 1, 0, Cols - 1);
        wrap_ = false;
        break;
      case 'A':
        row_ = std::max(row_ - param(0, 1), row_ >= top_ ? top_ : 0);
        wrap_ = false;
        break;
      case 'B':
        row_ = std::min(row_ + param(0, 1), row_ <= bottom_ ? bottom_ : Rows - 1);
        wrap_ = false;
        break;
      case 'C':
        col_ = std::min(col_ + param(0, 1), Cols - 1);
        wrap_ = false;
        break;
      case 'D':
        col_ = std::max(col_ - param(0, 1), 0);
        wrap_ = false;
        break;
      case 'K':
        for (int c = params[0] <= 0 ? col_ : 0; c <= (params[0] == 1 ? col_ : Cols - 1); ++c) {
          Erase(row_, c);
        }
        break;
      case 'J':
        for (int r = 0; r < Rows; ++r) {
          for (int c = 0; c < Cols; ++c) {
            const bool after = r > row_ || (r == row_ && c >= col_);
            if (params[0] == 2 || after) Erase(r, c);
          }
        }
        break;
      case 'r':
        top_ = param(0, 1) - 1;
        bottom_ = param(1, Rows) - 1;
        row_ = 0;
        col_ = 0;
        wrap_ = false;
        break;
      default:
        break;
    }
  }

  void Sgr(int p) {
    if (p == 0) {
      fg_ = bg_ = Default;
      blink_ = false;
    } else if (p == 5) {
      blink_ = true;
    } else if (p == 25) {
      blink_ = false;
    } else if (p >= 30 && p <= 37) {
      fg_ = Dos(p - 30);
    } else if (p >= 90 && p <= 97) {
      fg_ = Dos(p - 90) + 8;
    } else if (p >= 40 && p <= 47) {
      bg_ = Dos(p - 40);
    } else if (p == 39) {
      fg_ = Default;
    } else if (p == 49) {
      bg_ = Default;
    }
  }

  void Erase(int r, int c) { cells_[r][c] = Shown{U' ', fg_, bg_, false}; }

  void LineFeed() {
    if (row_ == bottom_) {
      for (int r = top_; r < bottom_; ++r) cells_[r] = cells_[r + 1];
      for (int c = 0; c < Cols; ++c) Erase(bottom_, c);
    } else if (row_ < Rows - 1) {
      ++row_;
    }
  }

  void Print(char32_t glyph) {
    if (wrap_) {
      col_ = 0;
      wrap_ = false;
      LineFeed();
    }
    cells_[row_][col_] = Shown{glyph, fg_, bg_, blink_};
    if (col_ == Cols - 1) {
      wrap_ = true;
    } else {
      ++col_;
    }
  }

  std::array<std::array<Shown, Cols>, Rows> cells_{};
  common::Utf8Decoder decoder_;
  bool fresh_ = true;
  int row_ = 0, col_ = 0;
  bool wrap_ = true;  // where the cursor stands is not known before the first move
  int top_ = 0, bottom_ = Rows - 1;
  int fg_ = Default, bg_ = Default;
  bool blink_ = false;
  bool visible_ = true;
  int shape_ = -1;
};

namespace least_bytes_detail {

constexpr int Rows = TerminalPicture::Rows;
constexpr int Cols = TerminalPicture::Cols;
constexpr int Cells = Rows * Cols;
constexpr int Never = INT_MAX / 4;

inline int Digits(int n) {
  return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}
// CSI n A (B, C, D): the 1 is left out.
inline int Relative(int n) {
  return n == 1 ? 3 : 3 + Digits(n);
}
inline int Cup(int r, int c) {
  if (r == 0 && c == 0) return 3;
  if (c == 0) return 3 + Digits(r + 1);
  return 4 + Digits(r + 1) + Digits(c + 1);
}

// The pen: a DOS foreground 0-15 or 16 for the default, a background 0-7 or 8, blink.
struct Pen {
  int fg = 16, bg = 8;
  bool blink = false;
  friend bool operator==(const Pen&, const Pen&) = default;
};

inline int SgrCost(const Pen& from, const Pen& to) {
  int parts = 0, length = 0;
  if (from.blink != to.blink) {
    ++parts;
    length += to.blink ? 1 : 2;
  }
  if (from.fg != to.fg) {
    ++parts;
    length += 2;
  }
  if (from.bg != to.bg) {
    ++parts;
    length += 2;
  }
  return parts == 0 ? 0 : 2 + length + (parts - 1) + 1;
}

struct Target {
  std::array<char32_t, Cells> glyph{};
  std::array<Pen, Cells> pen{};
  std::array<bool, Cells> blank{};
};

class Search {
  using Shown = std::array<TerminalPicture::Shown, Cells>;

 public:
  Search(const TerminalPicture& before, const terminal::CellScreen& after) {
    for (int k = 0; k < Cells; ++k) {
      const terminal::Cell& cell = after.at(k / Cols, k % Cols);
      target_.glyph[k] = common::Cp437Glyph(cell.code);
      target_.blank[k] = target_.glyph[k] == U' ';
      target_.pen[k] = Pen{cell.attr.fg & 15, cell.attr.bg & 7, cell.attr.blink};
      shown_[k] = before.at(k / Cols, k % Cols);
    }
    start_pen_ =
        Pen{before.fg() < 0 ? 16 : before.fg(), before.bg() < 0 ? 8 : before.bg(), before.blink()};
    fixed_ = 0;
    if (before.fresh()) {
      fixed_ += 4;  // SGR 0 before the first screen
      start_pen_ = Pen{};
    }
    if (!before.fresh()) {
      start_ = Spot{before.cursor_known() ? At::Cell : At::Wrap, before.row(), before.col()};
    }
    visible_ = after.cursor.visible;
    cursor_ = std::clamp(after.cursor.row, 0, Rows - 1) * Cols +
              std::clamp(after.cursor.col, 0, Cols - 1);
    if (!visible_ && (before.cursor_visible() || before.fresh())) fixed_ += 6;
    if (visible_) {
      const int shape = after.cursor.shape == terminal::CursorShape::Block ? 2 : 4;
      if (before.cursor_shape() != shape) fixed_ += 5;
      if (!before.cursor_visible() || before.fresh()) fixed_ += 6;
    }
    Palette();
  }

  int Least() const {
    int best = Paint(Scroll{});
    for (const Scroll& scroll : ScrollCandidates()) best = std::min(best, Paint(scroll));
    return fixed_ + best;
  }

 private:
  struct Scroll {
    int first = 0, last = -1, by = 0;  // none when by is 0
    Pen pen;
  };

  // The pens worth having: the target's colours, the blank backgrounds, the pen at the start.
  void Palette() {
    std::vector<int> fgs{start_pen_.fg}, bgs{start_pen_.bg};
    std::vector<bool> blinks{start_pen_.blink};
    for (int k = 0; k < Cells; ++k) {
      const Pen& p = target_.pen[k];
      if (!target_.blank[k]) {
        fgs.push_back(p.fg);
        blinks.push_back(p.blink);
      } else {
        erase_bgs_.push_back(p.bg);
      }
      bgs.push_back(p.bg);
    }
    fgs.push_back(7);  // blanks need some known foreground
    auto unique = [](auto& v) {
      std::sort(v.begin(), v.end());
      v.erase(std::unique(v.begin(), v.end()), v.end());
    };
    unique(fgs);
    unique(bgs);
    unique(blinks);
    unique(erase_bgs_);
    for (const int fg : fgs) {
      for (const int bg : bgs) {
        for (const bool blink : blinks) pens_.push_back(Pen{fg, bg, blink});
      }
    }
    some_fg_ = fgs.front() == 16 ? fgs.back() : fgs.front();
  }

  int PenIndex(const Pen& pen) const {
    return static_cast<int>(std::find(pens_.begin(), pens_.end(), pen) - pens_.begin());
  }

  bool Looks(const TerminalPicture::Shown& shown, int k) const {
    if (target_.blank[k]) return shown.glyph == U' ' && shown.bg == target_.pen[k].bg;
    const Pen& p = target_.pen[k];
    return shown.glyph == target_.glyph[k] && shown.fg == p.fg && shown.bg == p.bg &&
           shown.blink == p.blink;
  }

  // The scrolls worth a full search, by a rough count of the bytes each leaves to send: a row
  // that differs in n cells costs n and a move, or a move, an erase and its glyphs, whichever is
  // less. The best 40 (the search over each takes a few milliseconds).
  std::vector<Scroll> ScrollCandidates() const {
    std::array<int, Rows> glyphs{};  // the target's glyphs in each row
    for (int k = 0; k < Cells; ++k) glyphs[k / Cols] += target_.blank[k] ? 0 : 1;
    auto rough = [&](int differ, int row) {
      return differ == 0 ? 0 : std::min(differ + 5, glyphs[row] + 6);
    };
    std::array<std::array<int, Rows>, Rows> moved{};  // [from][to]: the row's rough cost
    for (int from = 0; from < Rows; ++from) {
      for (int to = 0; to < Rows; ++to) {
        int differ = 0;
        for (int c = 0; c < Cols; ++c)
          differ += Looks(shown_[from * Cols + c], to * Cols + c) ? 0 : 1;
        moved[from][to] = rough(differ, to);
      }
    }
    std::array<std::array<int, Rows>, 8> blanked{};  // [bg][row]: a blank row in its place
    for (const int bg : erase_bgs_) {
      for (int r = 0; r < Rows; ++r) {
        int differ = 0;
        for (int c = 0; c < Cols; ++c) {
          const int k = r * Cols + c;
          differ += target_.blank[k] && target_.pen[k].bg == bg ? 0 : 1;
        }
        blanked[bg][r] = rough(differ, r);
      }
    }
    std::vector<std::pair<int, Scroll>> scored;
    for (const int bg : erase_bgs_) {
      for (int first = 0; first < Rows; ++first) {
        for (int last = first + 1; last < Rows; ++last) {
          for (int by = 1; by <= last - first; ++by) {
            int bytes = first == 0 && last == Rows - 1 ? 8 : 18;
            for (int r = 0; r < Rows; ++r) {
              if (r < first || r > last) {
                bytes += moved[r][r];
              } else if (r <= last - by) {
                bytes += moved[r + by][r];
              } else {
                bytes += blanked[bg][r];
              }
            }
            Pen pen = start_pen_;
            pen.bg = bg;
            if (pen.fg == 16) pen.fg = some_fg_;
            scored.push_back({bytes, Scroll{first, last, by, pen}});
          }
        }
      }
    }
    std::sort(scored.begin(), scored.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Scroll> out;
    for (std::size_t i = 0; i < scored.size() && i < 40; ++i) out.push_back(scored[i].second);
    return out;
  }

  // Where the cursor stands: on a cell, in the pending wrap after the last column of a row (where
  // a CR still brings it to the row's first column, but nothing else is sure), or not known.
  enum class At { Cell, Wrap, Unknown };
  struct Spot {
    At at = At::Unknown;
    int row = 0, col = 0;
  };

  // The cheapest move from `from` to cell k: CUP; or, from a cell, up by CUU, down by CUD or line
  // feeds (the painting happens with no region in force, and a line feed above the last row
  // moves down one row in the same column), then across by CR, CUF, CUB, backspaces, or CR and
  // CUF; from the pending wrap, a CR first.
  int Move(const Spot& from, int k) const {
    const int r = k / Cols, c = k % Cols;
    if (from.at == At::Unknown) return Cup(r, c);
    if (from.at == At::Wrap) return std::min(Cup(r, c), 1 + Move(Spot{At::Cell, from.row, 0}, k));
    const int r0 = from.row, c0 = from.col;
    if (r == r0 && c == c0) return 0;
    int vertical = 0;
    if (r > r0) vertical = std::min(r - r0, Relative(r - r0));
    if (r < r0) vertical = Relative(r0 - r);
    int across = 0;
    if (c == 0 && c0 != 0) {
      across = 1;
    } else if (c > c0) {
      across = Relative(c - c0);
    } else if (c < c0) {
      across = std::min({Relative(c0 - c), c0 - c, 1 + Relative(c)});
    }
    return std::min(Cup(r, c), vertical + across);
  }

  // The least bytes for the cells and the cursor after `scroll` (none: by 0).
  int Paint(const Scroll& scroll) const {
    if (scroll.by == 0) return PaintCells(shown_, start_pen_, start_);
    Shown shown = shown_;
    const Pen pen = scroll.pen;
    for (int r = scroll.first; r <= scroll.last; ++r) {
      for (int c = 0; c < Cols; ++c) {
        shown[r * Cols + c] = r + scroll.by <= scroll.last
                                  ? shown_[(r + scroll.by) * Cols + c]
                                  : TerminalPicture::Shown{U' ', pen.fg, pen.bg, false};
      }
    }
    const int cost = SgrCost(start_pen_, pen) + scroll.by;
    constexpr int Last = Rows - 1;
    if (scroll.first != 0 || scroll.last != Last) {
      // DECSTBM, CUP to the region's last row, its line feeds, the region's reset; that leaves the
      // cursor where terminals differ.
      const int region = 4 + Digits(scroll.first + 1) + Digits(scroll.last + 1) + 3;
      return cost + region + Cup(scroll.last, 0) + PaintCells(shown, pen, Spot{});
    }
    // The whole screen: line feeds on the last row, once the cursor is there, at its first column
    // or, by line feeds or CUD from a cell, in its own column.
    int best = cost + Move(start_, Last * Cols) + PaintCells(shown, pen, Spot{At::Cell, Last, 0});
    if (start_.at == At::Cell && start_.col != 0) {
      const int down = Last - start_.row;
      const int feeds = down == 0 ? 0 : std::min(down, Relative(down));
      best =
          std::min(best, cost + feeds + PaintCells(shown, pen, Spot{At::Cell, Last, start_.col}));
    }
    return best;
  }

  // The cells in reading order, as a shortest path. A state at cell i: the pen, an erase to the
  // end of i's row in effect (its background, or none), an erase to the end of the screen in
  // effect, and whether the cursor stands on cell i or is lost in the pending wrap after the
  // last column. From a state: an erase (the cursor stays), cell i printed in a pen that shows
  // it (wrong or not: printing what is there is a move too), a move to the next wrong cell or to
  // the start of its row, or, when nothing is wrong any more, the cursor to its place.
  int PaintCells(const Shown& shown, const Pen& start_pen, const Spot& start) const {
    const int pens = static_cast<int>(pens_.size());
    const int erases = static_cast<int>(erase_bgs_.size()) + 1;  // 0: none, else 1 + index
    auto state = [&](int pen, int row_erase, int screen_erase, bool lost) {
      return ((pen * erases + row_erase) * erases + screen_erase) * 2 + (lost ? 1 : 0);
    };
    const int per_cell = pens * erases * erases * 2;
    std::vector<int> cost(static_cast<std::size_t>(per_cell) * (Cells + 1), Never);
    auto at = [&](int i, int s) -> int& {
      return cost[static_cast<std::size_t>(i) * per_cell + static_cast<std::size_t>(s)];
    };
    auto erase_bg = [&](int e) { return erase_bgs_[static_cast<std::size_t>(e - 1)]; };
    auto pen_known = [](const Pen& p) { return p.fg != 16 && p.bg != 8; };

    // The first wrong cell from k on: as shown (wrong[0]), or under an erase in each background;
    // and under an erase, the first wrong one from k to the end of its row (or the row's end).
    std::vector<std::vector<int>> wrong(static_cast<std::size_t>(erases),
                                        std::vector<int>(Cells + 1, Cells));
    std::vector<std::vector<int>> wrong_in_row = wrong;
    for (int e = 0; e < erases; ++e) {
      auto& next = wrong[static_cast<std::size_t>(e)];
      auto& in_row = wrong_in_row[static_cast<std::size_t>(e)];
      for (int k = Cells - 1; k >= 0; --k) {
        const bool right =
            e == 0 ? Looks(shown[k], k) : target_.blank[k] && target_.pen[k].bg == erase_bg(e);
        next[k] = right ? next[k + 1] : k;
        const int row_end = (k / Cols + 1) * Cols;
        in_row[k] = right ? (k + 1 == row_end ? row_end : in_row[k + 1]) : k;
      }
    }
    auto next_wrong = [&](int i, int row_erase, int screen_erase) {
      if (row_erase != 0) {
        const int k = wrong_in_row[static_cast<std::size_t>(row_erase)][i];
        if (k < (i / Cols + 1) * Cols) return k;
        i = (i / Cols + 1) * Cols;
      }
      return wrong[static_cast<std::size_t>(screen_erase)][i];
    };
    // Where the cursor stands in a state at cell i: on it, or in the wrap after the row before.
    auto spot = [](int i, bool lost) {
      return lost ? Spot{At::Wrap, i / Cols - 1, Cols - 1} : Spot{At::Cell, i / Cols, i % Cols};
    };
    auto finish = [&](const Spot& from) { return visible_ ? Move(from, cursor_) : 0; };

    int best = Never;
    // The start: the pen as it is, or the whole screen erased first in a blank background.
    struct Start {
      int pen, screen_erase, cost;
    };
    std::vector<Start> starts{{PenIndex(start_pen), 0, 0}};
    for (int e = 1; e < erases; ++e) {
      for (int p = 0; p < pens; ++p) {
        if (pens_[p].bg != erase_bg(e) || !pen_known(pens_[p])) continue;
        starts.push_back({p, e, SgrCost(start_pen, pens_[p]) + 4});
      }
    }
    for (const Start& s : starts) {
      const int first = wrong[static_cast<std::size_t>(s.screen_erase)][0];
      if (first == Cells) best = std::min(best, s.cost + finish(start));
      std::vector<int> targets;
      if (first < Cells) targets = {first, first / Cols * Cols};
      const int here = start.row * Cols + start.col;
      if (start.at == At::Cell && here <= first) targets.push_back(here);
      for (const int j : targets) {
        int& slot = at(j, state(s.pen, 0, s.screen_erase, false));
        slot = std::min(slot, s.cost + Move(start, j));
      }
    }

    for (int i = 0; i < Cells; ++i) {
      const int row = i / Cols, col = i % Cols;
      for (int p = 0; p < pens; ++p) {
        for (int re = 0; re < erases; ++re) {
          for (int se = 0; se < erases; ++se) {
            const int here = at(i, state(p, re, se, false));
            if (here >= Never) continue;
            for (int e = 1; e < erases; ++e) {
              for (int q = 0; q < pens; ++q) {
                if (pens_[q].bg != erase_bg(e) || !pen_known(pens_[q])) continue;
                const int erased = here + SgrCost(pens_[p], pens_[q]) + 3;
                int& to_row_end = at(i, state(q, e, se, false));
                to_row_end = std::min(to_row_end, erased);
                int& to_screen_end = at(i, state(q, e, e, false));
                to_screen_end = std::min(to_screen_end, erased);
              }
            }
          }
        }
      }
      const Pen& want = target_.pen[i];
      const int length = static_cast<int>(common::Utf8Length(target_.glyph[i]));
      const bool row_ends = col == Cols - 1;
      for (int p = 0; p < pens; ++p) {
        for (int re = 0; re < erases; ++re) {
          for (int se = 0; se < erases; ++se) {
            for (const bool lost : {false, true}) {
              const int here = at(i, state(p, re, se, lost));
              if (here >= Never) continue;
              const int next = next_wrong(i, re, se);
              if (next == Cells) best = std::min(best, here + finish(spot(i, lost)));
              for (const int j : {next, next / Cols * Cols}) {
                if (j == Cells || j < i || (j == i && !lost)) continue;
                int& slot = at(j, state(p, j / Cols == row ? re : 0, se, false));
                slot = std::min(slot, here + Move(spot(i, lost), j));
              }
              if (lost) continue;
              for (int q = 0; q < pens; ++q) {
                const Pen& pen = pens_[q];
                const bool shows =
                    target_.blank[i] ? pen.bg == want.bg && pen_known(pen) : pen == want;
                if (!shows) continue;
                int& slot = at(i + 1, state(q, row_ends ? 0 : re, se, row_ends));
                slot = std::min(slot, here + SgrCost(pens_[p], pen) + length);
              }
            }
          }
        }
      }
    }
    // The last cell printed: what is left is the cursor.
    for (int s = 0; s < per_cell; ++s) {
      if (at(Cells, s) < Never) best = std::min(best, at(Cells, s) + finish(spot(Cells, s % 2)));
    }
    return best;
  }

  Target target_;
  Shown shown_{};
  Pen start_pen_;
  int some_fg_ = 7;
  Spot start_;
  bool visible_ = false;
  int cursor_ = 0;
  int fixed_ = 0;
  std::vector<int> erase_bgs_;
  std::vector<Pen> pens_;
};

}  // namespace least_bytes_detail

// The fewest bytes that make a terminal showing `before` show `after`, as the search above
// counts them.
inline int LeastBytes(const TerminalPicture& before, const terminal::CellScreen& after) {
  return least_bytes_detail::Search(before, after).Least();
}

}  // namespace bench
