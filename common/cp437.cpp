#include "common/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace common {
namespace {

// Glyphs of codes 0-31 (code 0 shows as a blank, and has no glyph of its own).
constexpr std::array<char32_t, 32> LowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Glyphs of codes 128-255 (code 255 shows as a blank; this is its own glyph).
constexpr std::array<char32_t, 128> HighGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

constexpr std::optional<char32_t> OwnGlyph(std::uint8_t code) {
  if (code == 0) return std::nullopt;
  if (code < 32) return LowGlyphs[code];
  if (code == 127) return 0x2302;
  if (code < 128) return code;
  return HighGlyphs[code - 128];
}

// Codes 1-255 by their own glyphs, for a binary search.
constexpr auto CodesByGlyph = [] {
  std::array<std::pair<char32_t, std::uint8_t>, 255> table{};
  for (int code = 1; code <= 255; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    table[code - 1] = {*OwnGlyph(byte), byte};
  }
  std::sort(table.begin(), table.end());
  return table;
}();
static_assert(std::adjacent_find(CodesByGlyph.begin(), CodesByGlyph.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }) ==
                  CodesByGlyph.end(),
              "two codes share a glyph");

// Codes 0-31: the Ctrl keys when typed.
bool IsCtrlCode(char32_t code) {
  return code < 32;
}

}  // namespace

char32_t Cp437Glyph(std::uint8_t code) {
  if (code == 255) return U' ';
  return OwnGlyph(code).value_or(U' ');
}

std::optional<char32_t> Cp437OwnGlyph(std::uint8_t code) {
  return OwnGlyph(code);
}

char32_t Cp437TextGlyph(std::uint8_t code) {
  return OwnGlyph(code).value_or(U' ');
}

void AppendCp437Text(std::string& out, std::string_view text) {
  for (const char byte : text) {
    const auto code = static_cast<std::uint8_t>(byte);
    if (code >= 0x20 && code < 0x7F) {
      out += byte;  // printable ASCII is its own glyph
    } else {
      AppendUtf8(out, Cp437TextGlyph(code));
    }
  }
}

std::optional<std::uint8_t> Cp437CodeOfGlyph(char32_t ch) {
  // Printable ASCII, nearly all of any text, is its own glyph: no search.
  if (ch >= 0x20 && ch < 0x7F) return static_cast<std::uint8_t>(ch);
  const auto it =
      std::lower_bound(CodesByGlyph.begin(), CodesByGlyph.end(), ch,
                       [](const auto& entry, char32_t glyph) { return entry.first < glyph; });
  if (it == CodesByGlyph.end() || it->first != ch) return std::nullopt;
  return it->second;
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t ch) {
  // A Ctrl key (and DEL) is typed as its own code; the glyphs of the Ctrl codes are not taken
  // back: a pasted heart must not act as Ctrl-C.
  if (IsCtrlCode(ch) || ch == 0x7F) return static_cast<std::uint8_t>(ch);
  const std::optional<std::uint8_t> code = Cp437CodeOfGlyph(ch);
  if (code && IsCtrlCode(*code)) return std::nullopt;
  return code;
}

}  // namespace common
