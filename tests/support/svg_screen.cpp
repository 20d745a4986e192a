#include "tests/support/svg_screen.h"

#include <vterm.h>

#include <algorithm>
#include <array>

#include "common/cp437.h"

namespace testkit {
namespace {

constexpr int LightGreyIndex = 7;
constexpr int BlackIndex = 0;
constexpr int Baseline = 14;  // from a cell's top, for the font size below
constexpr int CursorThickness = 2;
constexpr std::string_view Font =
    R"(font-family="DejaVu Sans Mono,Consolas,Menlo,monospace" font-size="15")";

// What one cell looks like once the terminal's attributes are applied.
struct Look {
  char32_t glyph;  // U' ' for a cell that holds no character
  int fg;          // palette index 0-15
  int bg;
};

int Drawn(int index, bool is_default, int fallback) {
  return !is_default && index >= 0 && index < 16 ? index : fallback;
}

Look LookOf(const VtermScreen& term, int row, int col) {
  const VtermScreen::CellView cell = term.Cell(row, col);
  Look look{cell.ch, Drawn(cell.fg, cell.fg_default, LightGreyIndex),
            Drawn(cell.bg, cell.bg_default, BlackIndex)};
  if (cell.reverse) std::swap(look.fg, look.bg);
  // No character, the right half of a wide one, or a code point XML cannot hold: a blank.
  const char32_t c = look.glyph;
  if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF ||
      c > 0x10FFFF) {
    look.glyph = U' ';
  }
  return look;
}

bool IsBlank(const Look& look) {
  return look.glyph == U' ';
}

void AppendEscaped(std::string& out, char32_t glyph) {
  switch (glyph) {
    case U'&':
      out += "&amp;";
      break;
    case U'<':
      out += "&lt;";
      break;
    case U'>':
      out += "&gt;";
      break;
    default:
      common::AppendUtf8(out, glyph);
  }
}

std::string Rect(int x, int y, int width, int height, int colour) {
  return "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
         std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" fill=\"" +
         std::string(SvgColour(colour)) + "\"/>\n";
}

// Glyphs from column `col` on, laid out exactly on the cell grid.
std::string Text(int row, int col, const std::string& escaped, int cells, int colour) {
  return "<text x=\"" + std::to_string(col * SvgCellWidth) + "\" y=\"" +
         std::to_string(row * SvgCellHeight + Baseline) + "\" textLength=\"" +
         std::to_string(cells * SvgCellWidth) + "\" fill=\"" + std::string(SvgColour(colour)) +
         "\">" + escaped + "</text>\n";
}

// One rectangle for each run of equal background that is not the image's black.
void AppendBackgrounds(std::string& out, const VtermScreen& term, int row) {
  for (int col = 0; col < term.cols();) {
    const int bg = LookOf(term, row, col).bg;
    int end = col + 1;
    while (end < term.cols() && LookOf(term, row, end).bg == bg) ++end;
    if (bg != BlackIndex) {
      out += Rect(col * SvgCellWidth, row * SvgCellHeight, (end - col) * SvgCellWidth,
                  SvgCellHeight, bg);
    }
    col = end;
  }
}

// One text element for each run of glyphs of one colour; the blanks inside a run belong to it
// (their colour cannot be seen), those around it are left out.
void AppendTexts(std::string& out, const VtermScreen& term, int row) {
  for (int col = 0; col < term.cols();) {
    const Look first = LookOf(term, row, col);
    if (IsBlank(first)) {
      ++col;
      continue;
    }
    std::string escaped;
    std::string blanks;
    int last = col;
    for (int c = col; c < term.cols(); ++c) {
      const Look look = LookOf(term, row, c);
      if (IsBlank(look)) {
        blanks += ' ';
        continue;
      }
      if (look.fg != first.fg) break;
      escaped += blanks;
      blanks.clear();
      AppendEscaped(escaped, look.glyph);
      last = c;
    }
    out += Text(row, col, escaped, last - col + 1, first.fg);
    col = last + 1;
  }
}

void AppendCursor(std::string& out, const VtermScreen& term) {
  if (!term.cursor_visible()) return;
  const int row = std::clamp(term.cursor_row(), 0, term.rows() - 1);
  const int col = std::clamp(term.cursor_col(), 0, term.cols() - 1);
  const Look look = LookOf(term, row, col);
  const int x = col * SvgCellWidth;
  const int y = row * SvgCellHeight;
  switch (term.cursor_shape()) {
    case VTERM_PROP_CURSORSHAPE_UNDERLINE:
      out += Rect(x, y + SvgCellHeight - CursorThickness, SvgCellWidth, CursorThickness, look.fg);
      break;
    case VTERM_PROP_CURSORSHAPE_BAR_LEFT:
      out += Rect(x, y, CursorThickness, SvgCellHeight, look.fg);
      break;
    default: {
      out += Rect(x, y, SvgCellWidth, SvgCellHeight, look.fg);
      if (IsBlank(look)) break;
      std::string escaped;
      AppendEscaped(escaped, look.glyph);
      out += Text(row, col, escaped, 1, look.bg);
    }
  }
}

}  // namespace

std::string_view SvgColour(int index) {
  static constexpr std::array<std::string_view, 16> Palette = {
      "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
      "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff",
  };
  return Palette[static_cast<std::size_t>(Drawn(index, false, LightGreyIndex))];
}

std::string ScreenSvg(const VtermScreen& term) {
  const std::string width = std::to_string(term.cols() * SvgCellWidth);
  const std::string height = std::to_string(term.rows() * SvgCellHeight);
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" +
                    height + "\" viewBox=\"0 0 " + width + " " + height + "\">\n";
  out += "<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"" +
         std::string(SvgColour(BlackIndex)) + "\"/>\n";
  for (int row = 0; row < term.rows(); ++row) AppendBackgrounds(out, term, row);
  out += "<g " + std::string(Font) + " xml:space=\"preserve\">\n";
  for (int row = 0; row < term.rows(); ++row) AppendTexts(out, term, row);
  AppendCursor(out, term);
  out += "</g>\n</svg>\n";
  return out;
}

}  // namespace testkit
