// The fewest bytes that turn what a terminal shows into the next screen, worked out apart from
// the renderer: a small terminal (what the bytes sent so far have drawn, the pen and the cursor)
// and a search over what a byte-frugal program could send next on a terminal with background
// colour erase. The search gives the bytes themselves, so that a terminal model can replay them.
// A blank shows only its background, except the one under a visible cursor: terminals draw the
// cursor in its foreground, so that shows too.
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

// CSI n A (B, C, D): the 1 is left out.
inline std::string Relative(int n, char final) {
  return "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + final;
}
inline std::string Cup(int r, int c) {
  if (r == 0 && c == 0) return "\x1b[H";
  if (c == 0) return "\x1b[" + std::to_string(r + 1) + "H";
  return "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
}
inline std::string Shorter(std::string a, std::string b) {
  return b.size() < a.size() ? b : a;
}

// The pen: a DOS foreground 0-15 or 16 for the default, a background 0-7 or 8, blink.
struct Pen {
  int fg = 16, bg = 8;
  bool blink = false;
  friend bool operator==(const Pen&, const Pen&) = default;
};

// One SGR with only the parts that change.
inline std::string Sgr(const Pen& from, const Pen& to) {
  static constexpr int Ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::string params;
  auto add = [&params](int n) {
    if (!params.empty()) params += ';';
    params += std::to_string(n);
  };
  if (from.blink != to.blink) add(to.blink ? 5 : 25);
  if (from.fg != to.fg) add(to.fg == 16 ? 39 : (to.fg < 8 ? 30 : 90) + Ansi[to.fg & 7]);
  if (from.bg != to.bg) add(to.bg == 8 ? 49 : 40 + Ansi[to.bg]);
  return params.empty() ? std::string() : "\x1b[" + params + "m";
}
inline int SgrCost(const Pen& from, const Pen& to) {
  return static_cast<int>(Sgr(from, to).size());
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
    if (before.fresh()) {
      opening_ += "\x1b[0m";  // SGR 0 before the first screen
      start_pen_ = Pen{};
    }
    if (!before.fresh()) {
      start_ = Spot{before.cursor_known() ? At::Cell : At::Wrap, before.row(), before.col()};
    }
    visible_ = after.cursor.visible;
    cursor_ = std::clamp(after.cursor.row, 0, Rows - 1) * Cols +
              std::clamp(after.cursor.col, 0, Cols - 1);
    if (!visible_ && (before.cursor_visible() || before.fresh())) opening_.insert(0, "\x1b[?25l");
    if (visible_) {
      const bool block = after.cursor.shape == terminal::CursorShape::Block;
      if (before.cursor_shape() != (block ? 2 : 4)) closing_ += block ? "\x1b[2 q" : "\x1b[4 q";
      if (!before.cursor_visible() || before.fresh()) closing_ += "\x1b[?25h";
    }
    Palette();
  }

  // The bytes: the cheapest scroll (or none) by the search's count, then its cells.
  std::string Least() const {
    Scroll best;
    int least = Paint(best, nullptr);
    for (const Scroll& scroll : ScrollCandidates()) {
      const int cost = Paint(scroll, nullptr, least);
      if (cost < least) {
        least = cost;
        best = scroll;
      }
    }
    std::string bytes;
    Paint(best, &bytes);
    return opening_ + bytes + closing_;
  }

 private:
  struct Scroll {
    int first = 0, last = -1, by = 0;  // none when by is 0
    Pen pen;
  };
  // An erase in background `bg`; a foreground only for the one that leaves the blank under the
  // cursor in its own (the cursor shows in it), -1 for the others.
  struct EraseKind {
    int bg = 0, fg = -1;
  };

  // The pens worth having: the target's colours, the blank backgrounds, the pen at the start.
  void Palette() {
    std::vector<int> fgs{start_pen_.fg}, bgs{start_pen_.bg};
    std::vector<bool> blinks{start_pen_.blink};
    for (int k = 0; k < Cells; ++k) {
      const Pen& p = target_.pen[k];
      if (!target_.blank[k] || UnderCursor(k)) fgs.push_back(p.fg);
      if (!target_.blank[k]) {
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
    for (const int bg : erase_bgs_) kinds_.push_back(EraseKind{bg, -1});
    if (UnderCursor(cursor_)) {
      kinds_.push_back(EraseKind{target_.pen[cursor_].bg, target_.pen[cursor_].fg});
    }
  }

  // The blank the cursor shows on: its foreground is seen too.
  bool UnderCursor(int k) const { return visible_ && k == cursor_ && target_.blank[k]; }

  int PenIndex(const Pen& pen) const {
    return static_cast<int>(std::find(pens_.begin(), pens_.end(), pen) - pens_.begin());
  }

  bool Looks(const TerminalPicture::Shown& shown, int k) const {
    const Pen& p = target_.pen[k];
    if (target_.blank[k]) {
      return shown.glyph == U' ' && shown.bg == p.bg && (!UnderCursor(k) || shown.fg == p.fg);
    }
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

  // The shortest move from `from` to cell k: CUP; or, from a cell, up by CUU, down by CUD or line
  // feeds (the painting happens with no region in force, and a line feed above the last row
  // moves down one row in the same column), then across by CR, CUF, CUB, backspaces, or CR and
  // CUF; from the pending wrap, a CR first.
  static std::string Move(const Spot& from, int k) {
    const int r = k / Cols, c = k % Cols;
    if (from.at == At::Unknown) return Cup(r, c);
    if (from.at == At::Wrap) return Shorter(Cup(r, c), "\r" + Move(Spot{At::Cell, from.row, 0}, k));
    const int r0 = from.row, c0 = from.col;
    if (r == r0 && c == c0) return "";
    std::string vertical;
    if (r > r0)
      vertical =
          Shorter(std::string(static_cast<std::size_t>(r - r0), '\n'), Relative(r - r0, 'B'));
    if (r < r0) vertical = Relative(r0 - r, 'A');
    std::string across;
    if (c == 0 && c0 != 0) {
      across = "\r";
    } else if (c > c0) {
      across = Relative(c - c0, 'C');
    } else if (c < c0) {
      across = Shorter(
          Shorter(Relative(c0 - c, 'D'), std::string(static_cast<std::size_t>(c0 - c), '\b')),
          "\r" + Relative(c, 'C'));
    }
    return Shorter(Cup(r, c), vertical + across);
  }
  static int MoveCost(const Spot& from, int k) { return static_cast<int>(Move(from, k).size()); }

  // The least bytes for the cells and the cursor after `scroll` (none: by 0), and the bytes
  // themselves into `bytes` when it is given; Never when the scroll alone costs `bound` or more.
  int Paint(const Scroll& scroll, std::string* bytes, int bound = Never) const {
    if (scroll.by == 0) return PaintCells(shown_, start_pen_, start_, bytes);
    Shown shown = shown_;
    const Pen pen = scroll.pen;
    for (int r = scroll.first; r <= scroll.last; ++r) {
      for (int c = 0; c < Cols; ++c) {
        shown[r * Cols + c] = r + scroll.by <= scroll.last
                                  ? shown_[(r + scroll.by) * Cols + c]
                                  : TerminalPicture::Shown{U' ', pen.fg, pen.bg, false};
      }
    }
    const std::string sgr = Sgr(start_pen_, pen);
    const std::string lines(static_cast<std::size_t>(scroll.by), '\n');
    constexpr int Last = Rows - 1;
    std::string lead;
    Spot after;
    if (scroll.first != 0 || scroll.last != Last) {
      // DECSTBM, CUP to the region's last row, its line feeds, the region's reset; that leaves the
      // cursor where terminals differ.
      lead = "\x1b[" + std::to_string(scroll.first + 1) + ";" + std::to_string(scroll.last + 1) +
             "r" + Cup(scroll.last, 0) + lines + "\x1b[r";
    } else {
      // The whole screen: line feeds on the last row, once the cursor is there, at its first
      // column or, by line feeds or CUD from a cell, in its own column.
      lead = Move(start_, Last * Cols) + lines;
      after = Spot{At::Cell, Last, 0};
      if (start_.at == At::Cell && start_.col != 0) {
        const int down = Last - start_.row;
        const std::string straight =
            (down == 0 ? std::string()
                       : Shorter(std::string(static_cast<std::size_t>(down), '\n'),
                                 Relative(down, 'B'))) +
            lines;
        const Spot there{At::Cell, Last, start_.col};
        if (sgr.size() + std::min(lead.size(), straight.size()) >=
            static_cast<std::size_t>(bound)) {
          return Never;
        }
        if (PaintCells(shown, pen, there, nullptr) + static_cast<int>(straight.size()) <
            PaintCells(shown, pen, after, nullptr) + static_cast<int>(lead.size())) {
          lead = straight;
          after = there;
        }
      }
    }
    if (sgr.size() + lead.size() >= static_cast<std::size_t>(bound)) return Never;
    if (bytes != nullptr) *bytes += sgr + lead;
    return static_cast<int>(sgr.size() + lead.size()) + PaintCells(shown, pen, after, bytes);
  }

  // The cells in reading order, as a shortest path. A state at cell i: the pen, an erase to the
  // end of i's row in effect (its kind, or none), an erase to the end of the screen in effect,
  // and whether the cursor stands on cell i or is lost in the pending wrap after the last column.
  // From a state: an erase (the cursor stays), cell i printed in a pen that shows it (wrong or
  // not: printing what is there is a move too), a move to the next wrong cell or to the start of
  // its row, or, when nothing is wrong any more, the cursor to its place. With `bytes`, the path
  // found is written there.
  int PaintCells(const Shown& shown, const Pen& start_pen, const Spot& start,
                 std::string* bytes) const {
    const int pens = static_cast<int>(pens_.size());
    const int erases = static_cast<int>(kinds_.size()) + 1;  // 0: none, else 1 + index
    auto state = [&](int pen, int row_erase, int screen_erase, bool lost) {
      return ((pen * erases + row_erase) * erases + screen_erase) * 2 + (lost ? 1 : 0);
    };
    const int per_cell = pens * erases * erases * 2;
    const std::size_t slots = static_cast<std::size_t>(per_cell) * (Cells + 1);
    std::vector<int> cost(slots, Never);
    // How each slot was reached: the slot before (or, below -1, the start) and the step.
    enum Step : std::uint8_t { FromStart, EraseRow, EraseScreen, MoveOn, Print };
    std::vector<int> from(bytes != nullptr ? slots : 0);
    std::vector<Step> step(bytes != nullptr ? slots : 0);
    auto index = [&](int i, int s) {
      return static_cast<int>(static_cast<std::size_t>(i) * per_cell + static_cast<std::size_t>(s));
    };
    auto relax = [&](int slot, int value, int before, Step how) {
      if (value >= cost[static_cast<std::size_t>(slot)]) return;
      cost[static_cast<std::size_t>(slot)] = value;
      if (bytes == nullptr) return;
      from[static_cast<std::size_t>(slot)] = before;
      step[static_cast<std::size_t>(slot)] = how;
    };
    auto kind = [&](int e) { return kinds_[static_cast<std::size_t>(e - 1)]; };
    auto pen_known = [](const Pen& p) { return p.fg != 16 && p.bg != 8; };
    auto erases_in = [&](int e, const Pen& p) {
      return p.bg == kind(e).bg && pen_known(p) && (kind(e).fg < 0 || p.fg == kind(e).fg);
    };

    // The first wrong cell from k on: as shown (wrong[0]), or under an erase of each kind; and
    // under an erase, the first wrong one from k to the end of its row (or the row's end).
    std::vector<std::vector<int>> wrong(static_cast<std::size_t>(erases),
                                        std::vector<int>(Cells + 1, Cells));
    std::vector<std::vector<int>> wrong_in_row = wrong;
    for (int e = 0; e < erases; ++e) {
      auto& next = wrong[static_cast<std::size_t>(e)];
      auto& in_row = wrong_in_row[static_cast<std::size_t>(e)];
      for (int k = Cells - 1; k >= 0; --k) {
        const bool right = e == 0 ? Looks(shown[k], k)
                                  : target_.blank[k] && target_.pen[k].bg == kind(e).bg &&
                                        (!UnderCursor(k) || kind(e).fg == target_.pen[k].fg);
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
    auto finish = [&](const Spot& at) { return visible_ ? MoveCost(at, cursor_) : 0; };

    int best = Never;
    int best_end = -1;  // the slot the cursor leaves for its place, or the start (below -1)
    // The start: the pen as it is, or the whole screen erased first in a blank's kind.
    struct Start {
      int pen, screen_erase, cost;
    };
    std::vector<Start> starts{{PenIndex(start_pen), 0, 0}};
    for (int e = 1; e < erases; ++e) {
      for (int p = 0; p < pens; ++p) {
        if (erases_in(e, pens_[p])) starts.push_back({p, e, SgrCost(start_pen, pens_[p]) + 4});
      }
    }
    for (std::size_t n = 0; n < starts.size(); ++n) {
      const Start& s = starts[n];
      const int origin = -2 - static_cast<int>(n);
      const int first = wrong[static_cast<std::size_t>(s.screen_erase)][0];
      if (first == Cells && s.cost + finish(start) < best) {
        best = s.cost + finish(start);
        best_end = origin;
      }
      std::vector<int> targets;
      if (first < Cells) targets = {first, first / Cols * Cols};
      const int here = start.row * Cols + start.col;
      if (start.at == At::Cell && here <= first) targets.push_back(here);
      for (const int j : targets) {
        relax(index(j, state(s.pen, 0, s.screen_erase, false)), s.cost + MoveCost(start, j), origin,
              FromStart);
      }
    }

    for (int i = 0; i < Cells; ++i) {
      const int row = i / Cols, col = i % Cols;
      for (int p = 0; p < pens; ++p) {
        for (int re = 0; re < erases; ++re) {
          for (int se = 0; se < erases; ++se) {
            const int slot = index(i, state(p, re, se, false));
            const int here = cost[static_cast<std::size_t>(slot)];
            if (here >= Never) continue;
            for (int e = 1; e < erases; ++e) {
              for (int q = 0; q < pens; ++q) {
                if (!erases_in(e, pens_[q])) continue;
                const int erased = here + SgrCost(pens_[p], pens_[q]) + 3;
                relax(index(i, state(q, e, se, false)), erased, slot, EraseRow);
                if (e != se) relax(index(i, state(q, e, e, false)), erased, slot, EraseScreen);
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
              const int slot = index(i, state(p, re, se, lost));
              const int here = cost[static_cast<std::size_t>(slot)];
              if (here >= Never) continue;
              const int next = next_wrong(i, re, se);
              if (next == Cells && here + finish(spot(i, lost)) < best) {
                best = here + finish(spot(i, lost));
                best_end = slot;
              }
              for (const int j : {next, next / Cols * Cols}) {
                if (j == Cells || j < i || (j == i && !lost)) continue;
                relax(index(j, state(p, j / Cols == row ? re : 0, se, false)),
                      here + MoveCost(spot(i, lost), j), slot, MoveOn);
              }
              if (lost) continue;
              for (int q = 0; q < pens; ++q) {
                const Pen& pen = pens_[q];
                const bool shows =
                    target_.blank[i] && !UnderCursor(i)
                        ? pen.bg == want.bg && pen_known(pen)
                        : pen == Pen{want.fg, want.bg, target_.blank[i] ? pen.blink : want.blink};
                if (!shows) continue;
                relax(index(i + 1, state(q, row_ends ? 0 : re, se, row_ends)),
                      here + SgrCost(pens_[p], pen) + length, slot, Print);
              }
            }
          }
        }
      }
    }
    // The last cell printed: what is left is the cursor.
    for (int s = 0; s < per_cell; ++s) {
      const int slot = index(Cells, s);
      const int here = cost[static_cast<std::size_t>(slot)];
      if (here < Never && here + finish(spot(Cells, s % 2)) < best) {
        best = here + finish(spot(Cells, s % 2));
        best_end = slot;
      }
    }
    if (bytes == nullptr) return best;

    // The path, from its end back to the start, then its bytes in order.
    auto decode = [&](int slot) {
      const int s = slot % per_cell;
      return std::array<int, 5>{slot / per_cell, s / 2 / erases / erases, s / 2 / erases % erases,
                                s / 2 % erases, s % 2};
    };
    std::vector<int> path;
    for (int slot = best_end; slot >= 0; slot = from[static_cast<std::size_t>(slot)]) {
      path.push_back(slot);
    }
    const int origin = path.empty() ? best_end : from[static_cast<std::size_t>(path.back())];
    const Start& s = starts[static_cast<std::size_t>(-2 - origin)];
    std::string out;
    if (s.screen_erase != 0) out += Sgr(start_pen, pens_[s.pen]) + "\x1b[2J";
    Spot at = start;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      const auto [i, pen, re, se, lost] = decode(*it);
      const std::size_t slot = static_cast<std::size_t>(*it);
      const int before = from[slot];
      const Pen& before_pen = before >= 0 ? pens_[decode(before)[1]] : pens_[s.pen];
      switch (step[slot]) {
        case FromStart:
        case MoveOn:
          out += Move(at, i);
          break;
        case EraseRow:
          out += Sgr(before_pen, pens_[pen]) + "\x1b[K";
          break;
        case EraseScreen:
          out += Sgr(before_pen, pens_[pen]) + "\x1b[J";
          break;
        case Print:
          out += Sgr(before_pen, pens_[pen]);
          common::AppendUtf8(out, target_.glyph[i - 1]);
          break;
      }
      at = spot(i, lost != 0);
    }
    if (visible_) out += Move(at, cursor_);
    *bytes += out;
    return best;
  }

  Target target_;
  Shown shown_{};
  Pen start_pen_;
  int some_fg_ = 7;
  Spot start_;
  bool visible_ = false;
  int cursor_ = 0;
  std::string opening_, closing_;  // the cursor hidden and SGR 0; the cursor's shape and showing
  std::vector<int> erase_bgs_;
  std::vector<EraseKind> kinds_;
  std::vector<Pen> pens_;
};

}  // namespace least_bytes_detail

// The fewest bytes, as the search above finds them, that make a terminal showing `before` show
// `after`.
inline std::string LeastBytes(const TerminalPicture& before, const terminal::CellScreen& after) {
  return least_bytes_detail::Search(before, after).Least();
}

}  // namespace bench
