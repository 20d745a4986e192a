// The SVG writer on small screens fed straight into the terminal: a known screen gives exactly
// the image kept beside this file, the DOS colours come out as the text-mode palette, and the
// cursor is drawn in each of its shapes (or not at all when hidden).
#include "tests/support/svg_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/screen_oracle.h"

namespace testkit {
namespace {

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Three rows of ten: runs of text and of background in several colours, blanks inside a run,
// the XML characters, CP437 glyphs beyond ASCII, cells in the terminal's default colours and a
// visible underline cursor.
constexpr std::string_view SmallScreen =
    "\x1b[0m\x1b[93;41mA&B\x1b[37;40m  \x1b[96mx<y z"
    "\x1b[2;1H\x1b[37;40m\u2591\u2588 >\x1b[30;47m    "
    "\x1b[3;1H\x1b[0mok\x1b[3;6H\x1b[4 q";

TEST(SvgScreen, ASmallScreenGivesTheKeptImage) {
  VtermScreen term(3, 10);
  term.Feed(SmallScreen);
  const std::filesystem::path kept = std::filesystem::path(TOOLS_SOURCE_DIR) / "small_screen.svg";
  EXPECT_EQ(ScreenSvg(term), Slurp(kept)) << "kept in " << kept;
}

TEST(SvgScreen, DosColoursAreTheTextModePalette) {
  constexpr std::string_view Rgb[16] = {
      "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
      "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
  };
  for (int dos = 0; dos < 16; ++dos) {
    EXPECT_EQ(SvgColour(PaletteIndex(dos)), Rgb[dos]) << "DOS colour " << dos;
  }
  EXPECT_EQ(SvgColour(200), "#aaaaaa") << "beyond the 16";
}

TEST(SvgScreen, TheCursorInEachShape) {
  struct Case {
    std::string_view name;
    std::string_view bytes;  // after "ab" in light green on blue, the cursor on the "a"
    std::string_view tail;   // the image after the text of "ab"
  };
  const Case cases[] = {
      {"hidden", "\x1b[?25l", "</g>\n</svg>\n"},
      {"underline", "\x1b[4 q",
       "<rect x=\"0\" y=\"16\" width=\"9\" height=\"2\" fill=\"#55ff55\"/>\n</g>\n</svg>\n"},
      {"bar", "\x1b[6 q",
       "<rect x=\"0\" y=\"0\" width=\"2\" height=\"18\" fill=\"#55ff55\"/>\n</g>\n</svg>\n"},
      {"block", "\x1b[2 q",
       "<rect x=\"0\" y=\"0\" width=\"9\" height=\"18\" fill=\"#55ff55\"/>\n"
       "<text x=\"0\" y=\"14\" textLength=\"9\" fill=\"#0000aa\">a</text>\n</g>\n</svg>\n"},
  };
  for (const Case& c : cases) {
    VtermScreen term(1, 4);
    term.Feed("\x1b[0m\x1b[92;44mab\x1b[1;1H");
    term.Feed(c.bytes);
    const std::string svg = ScreenSvg(term);
    const std::string text = ">ab</text>\n";
    const std::size_t at = svg.find(text);
    ASSERT_NE(at, std::string::npos) << c.name << "\n" << svg;
    EXPECT_EQ(svg.substr(at + text.size()), c.tail) << c.name;
  }
}

}  // namespace
}  // namespace testkit
