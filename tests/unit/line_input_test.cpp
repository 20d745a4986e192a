// The line input model alone: key sequences in; the line, the editing position, the insert mode,
// the bells and the outcome out. Groups of typed-ahead characters are given as strings.
#include "bankedit/console/line_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using bankedit::InsertEffect;
using bankedit::LineAction;
using bankedit::LineInput;
using bankedit::LineKey;
using terminal::CharKey;
using terminal::Key;
using terminal::KeyKind;
using Outcome = LineInput::Outcome;

// One step of a script: a single key, or characters arriving together as one group.
using Step = std::variant<Key, std::string>;

// Enter, CtrlH, Esc and Tab are characters with a control code; the others have a kind of their
// own. CtrlH and BackspaceKey are thus two keys that the line has to treat alike.
const Key Enter = CharKey(13);
const Key BackspaceKey{KeyKind::Backspace};
const Key CtrlH = CharKey(8);
const Key Left{KeyKind::Left};
const Key Right{KeyKind::Right};
const Key Home{KeyKind::Home};
const Key End{KeyKind::End};
const Key Del{KeyKind::Delete};
const Key Ins{KeyKind::Insert};
const Key Esc = CharKey(27);
const Key Tab = CharKey(9);

Key WithCtrl(KeyKind kind) {
  Key key{kind};
  key.ctrl = true;
  return key;
}

// The Ctrl key of a letter (or of @ [ \ ] ^ _): Ctrl-A is code 1.
Key Ctrl(char c) {
  // '@' is 64, so 'T' (84) gives 20 and ']' (93) gives 29. The letter has to be a capital: 'a'
  // would give 33, which is a typed character.
  return CharKey(static_cast<std::uint8_t>(c - '@'));
}

Key Function(std::uint8_t n, bool shift = false, bool alt = false, bool ctrl = false) {
  return Key{KeyKind::Function, n, shift, alt, ctrl};
}

std::vector<Step> Keys(std::string_view text) {
  std::vector<Step> steps;
  // One step for each byte, so the characters arrive singly through Press; the unsigned loop
  // variable keeps bytes above 127 at 128 to 255. For a group through TypeGroup, a test passes a
  // std::string to One instead.
  for (unsigned char c : text) steps.emplace_back(CharKey(c));
  return steps;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<Step> One(Step step) {
  return {std::move(step)};
}

struct Result {
  int bells = 0;
  std::vector<LineInput::Redraw> redraws;
};

// Steps go in one at a time, and what the line has to report is taken after each, since TakeRedraw
// gives one redraw at a time and a later take could not tell which step it came from. A legend
// switch is not collected here, so a test of Ctrl-T has to ask the line itself.
Result Feed(LineInput& line, const std::vector<Step>& steps) {
  Result result;
  for (const Step& step : steps) {
    if (const Key* key = std::get_if<Key>(&step)) {
      line.Press(*key);
    } else {
      // A group is taken whole or not at all: with 250 characters in the line, six more are
      // refused with a single bell, and five still fit.
      line.TypeGroup(std::get<std::string>(step));
    }
    result.bells += line.TakeBells();
    if (auto redraw = line.TakeRedraw()) result.redraws.push_back(*redraw);
  }
  return result;
}

// The defaults describe plain typing: no bell, still editing, overwrite mode. `position` counts
// from 0 and equals the length when the cursor stands at the end.
struct Case {
  std::string name;
  std::vector<Step> steps;
  std::string line;
  std::size_t position;
  int bells = 0;
  Outcome outcome = Outcome::Editing;
  bool insert = false;
};

// The keys that only sound the bell, each named.
std::vector<std::pair<std::string, Key>> BellKeys() {
  // Modified forms are listed apart, since a modifier makes another key: F1 alone does nothing,
  // but Shift-F1 rings. KeySequences makes one case from each entry, so a key added here is tested
  // without a row of its own there.
  std::vector<std::pair<std::string, Key>> keys = {
      {"Up", Key{KeyKind::Up}},
      {"Down", Key{KeyKind::Down}},
      {"Ctrl-Home", WithCtrl(KeyKind::Home)},
      {"Ctrl-PgDn", WithCtrl(KeyKind::PageDown)},
      {"PgUp", Key{KeyKind::PageUp}},
      {"PgDn", Key{KeyKind::PageDown}},
      {"Ctrl-PgUp", WithCtrl(KeyKind::PageUp)},
      {"Shift-Tab", Key{KeyKind::ShiftTab}},
      {"Ctrl-2", CharKey(0)},
      {"Ctrl-G", Ctrl('G')},
      {"Ctrl-L", Ctrl('L')},
      {"Ctrl-^", Ctrl('^')},
      {"Ctrl-_", Ctrl('_')},
      {"Alt-a", Key{KeyKind::Alt, 'a'}},
      {"Alt-Z", Key{KeyKind::Alt, 'Z'}},
      {"Alt-0", Key{KeyKind::Alt, '0'}},
      {"Alt-9", Key{KeyKind::Alt, '9'}},
      {"Alt--", Key{KeyKind::Alt, '-'}},
      {"Alt-=", Key{KeyKind::Alt, '='}},
      {"Shift-F1", Function(1, true)},
      {"Alt-F12", Function(12, false, true)},
      {"Ctrl-F5", Function(5, false, false, true)},
      {"Ctrl-Shift-F2", Function(2, true, false, true)},
  };
  return keys;
}

TEST(LineInput, KeySequences) {
  // The longest line that is accepted; growing past it by typing, Tab or Right is refused with a
  // bell.
  const std::string full(255, 'x');
  const std::string fifteen(15, 'y');
  // Word moves pass over separators and stop at a word's start: in "ab, cd.-  " Ctrl-B goes from
  // 10 back to 4. Byte 0x82 is a separator too, so in "x\x82y z" Ctrl-Right goes from 0 to 2.
  // Backspace at position 0 takes the first character, but on an empty line does nothing. Tab at
  // 250 needs 6 blanks to reach 256, over the limit, so not one is typed. The limit is on the
  // length, not on keys: 'y' typed over a full line fits, but inserted it would make 256.
  std::vector<Case> cases = {
      {"nothing typed", {}, "", 0},
      {"typed text", Keys("abc"), "abc", 3},
      {"Enter ends the line", Keys("ab") + One(Enter), "ab", 2, 0, Outcome::Accepted},
      {"Enter in the middle takes the whole line",
       Keys("abc") + One(Home) + One(Right) + One(Enter), "abc", 1, 0, Outcome::Accepted},
      {"keys after Enter change nothing", Keys("a") + One(Enter) + Keys("b"), "a", 1, 0,
       Outcome::Accepted},
      {"the glyph of 127 is typed", Keys("a\x7f"), "a\x7f", 2},
      {"codes up to 255 are typed", Keys("\x80\xff "), "\x80\xff ", 3},
      {"the Ctrl letters A D O P Q S V to Z are typed as glyphs",
       {Ctrl('A'), Ctrl('D'), Ctrl('O'), Ctrl('P'), Ctrl('Q'), Ctrl('S'), Ctrl('V'), Ctrl('W'),
        Ctrl('X'), Ctrl('Y'), Ctrl('Z')},
       "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a",
       11},
      {"overwrite mode replaces the character at the position",
       Keys("abc") + One(Home) + Keys("XY"), "XYc", 2},
      {"overwrite mode extends the line at its end", Keys("abc") + One(Left) + Keys("XY"), "abXY",
       4},

      // Backspace
      {"Backspace key deletes the last character", Keys("abc") + One(BackspaceKey), "ab", 2},
      {"Ctrl-H deletes the last character", Keys("abc") + One(CtrlH), "ab", 2},
      {"Backspace on an empty line does nothing", One(BackspaceKey) + One(CtrlH), "", 0},
      {"Backspace deletes back to the empty line",
       Keys("ab") + One(CtrlH) + One(CtrlH) + Keys("c") + One(CtrlH) + One(CtrlH), "", 0},
      {"Backspace in the middle deletes the character before the position",
       Keys("abc") + One(Left) + One(BackspaceKey), "ac", 1},
      {"Backspace at the start deletes the first character",
       Keys("abc") + One(Home) + One(BackspaceKey), "bc", 0},

      // Break
      {"Ctrl-C breaks", Keys("ab") + One(CharKey(3)), "ab", 2, 0, Outcome::Break},
      {"the break key breaks", Keys("ab") + One(Key{KeyKind::Break}), "ab", 2, 0, Outcome::Break},
      {"a break in the middle puts the position at the end",
       Keys("abc") + One(Home) + One(CharKey(3)), "abc", 3, 0, Outcome::Break},

      // Movement
      {"Left moves one position", Keys("abc") + One(Left), "abc", 2},
      {"Ctrl-] is Left", Keys("abc") + One(Ctrl(']')), "abc", 2},
      {"Left at the start does nothing", Keys("a") + One(Home) + One(Left), "a", 0},
      {"Right in the line moves one position", Keys("abc") + One(Home) + One(Right), "abc", 1},
      {"Right at the end adds a blank", Keys("ab") + One(Right), "ab ", 3},
      {"Ctrl-\\ is Right", Keys("ab") + One(Ctrl('\\')) + One(Ctrl('\\')), "ab  ", 4},
      {"Right on an empty line adds a blank", One(Right), " ", 1},
      {"Home, then typing", Keys("abc") + One(Home) + Keys("Z"), "Zbc", 1},
      {"Ctrl-K is Home", Keys("abc") + One(Ctrl('K')), "abc", 0},
      {"End", Keys("abc") + One(Home) + One(End), "abc", 3},
      {"Ctrl-N is End", Keys("abc") + One(Home) + One(Ctrl('N')) + Keys("d"), "abcd", 4},

      // Words: runs of A-Z, a-z, 0-9
      {"Ctrl-B to the start of the word before", Keys("ab cd") + One(Ctrl('B')), "ab cd", 3},
      {"Ctrl-B twice", Keys("ab cd") + One(Ctrl('B')) + One(Ctrl('B')), "ab cd", 0},
      {"Ctrl-B from inside a word", Keys("abc9") + One(Left) + One(Ctrl('B')), "abc9", 0},
      {"Ctrl-B over separators", Keys("ab, cd.-  ") + One(Ctrl('B')), "ab, cd.-  ", 4},
      {"Ctrl-Left is Ctrl-B", Keys("ab.cd") + One(WithCtrl(KeyKind::Left)), "ab.cd", 3},
      {"Ctrl-B at the start does nothing", Keys("  ab") + One(Home) + One(Ctrl('B')), "  ab", 0},
      {"Ctrl-F to the next word", Keys("ab cd") + One(Home) + One(Ctrl('F')), "ab cd", 3},
      {"Ctrl-F to the end when no word follows",
       Keys("ab cd") + One(Home) + One(Ctrl('F')) + One(Ctrl('F')), "ab cd", 5},
      {"Ctrl-F over trailing separators", Keys("ab.,  ") + One(Home) + One(Ctrl('F')), "ab.,  ", 6},
      {"Ctrl-F from separators", Keys("a  Z9") + One(Home) + One(Right) + One(Ctrl('F')), "a  Z9",
       3},
      {"Ctrl-Right is Ctrl-F", Keys("x\x82y z") + One(Home) + One(WithCtrl(KeyKind::Right)),
       "x\x82y z", 2},

      // Deleting
      {"Ctrl-E deletes to the end",
       Keys("abcdef") + One(Home) + One(Right) + One(Right) + One(Ctrl('E')), "ab", 2},
      {"Ctrl-End is Ctrl-E", Keys("abc") + One(Left) + One(WithCtrl(KeyKind::End)), "ab", 2},
      {"Ctrl-E at the end does nothing", Keys("abc") + One(Ctrl('E')), "abc", 3},
      {"Esc empties a typed line", Keys("abc") + One(Left) + One(Esc), "", 0},
      {"typing starts again after Esc", Keys("abc") + One(Esc) + Keys("d"), "d", 1},
      {"Ctrl-U is Esc", Keys("abc") + One(Ctrl('U')), "", 0},
      {"Del deletes at the position", Keys("abc") + One(Home) + One(Del), "bc", 0},
      {"Del in the middle", Keys("abc") + One(Left) + One(Left) + One(Del), "ac", 1},
      {"Del at the end does nothing", Keys("abc") + One(Del), "abc", 3},

      // Tab: blanks to the next multiple of 8 from the start of the typed text
      {"Tab at 8 types 8 blanks", Keys("12345678") + One(Tab),
       std::string("12345678").append(8, ' '), 16},
      {"Ctrl-I is Tab", Keys("abc") + One(Ctrl('I')), "abc     ", 8},
      {"Tab overwrites in overwrite mode", Keys("abcdefghij") + One(Home) + Keys("ab") + One(Tab),
       "ab      ij", 8},
      {"Tab that does not fit is refused whole", One(std::string(250, 'x')) + One(Tab),
       std::string(250, 'x'), 250, 1},

      // Insert mode
      {"Ins: typing inserts and moves the rest right",
       Keys("abc") + One(Home) + One(Ins) + Keys("XY"), "XYabc", 2, 0, Outcome::Editing, true},
      {"Ctrl-R is Ins", Keys("ac") + One(Left) + One(Ctrl('R')) + Keys("b"), "abc", 2, 0,
       Outcome::Editing, true},
      {"Ins twice is overwrite again", Keys("ac") + One(Left) + One(Ins) + One(Ins) + Keys("b"),
       "ab", 2},
      {"a group typed ahead is inserted whole",
       Keys("ad") + One(Left) + One(Ins) + One(std::string("bc")), "abcd", 3, 0, Outcome::Editing,
       true},
      {"insert mode at the end extends the line", Keys("ab") + One(Ins) + Keys("c"), "abc", 3, 0,
       Outcome::Editing, true},
      {"a cursor key turns insert mode off", Keys("ab") + One(Ins) + One(Left) + Keys("X"), "aX",
       2},
      {"Tab inserts in insert mode", Keys("ab") + One(Home) + One(Ins) + One(Tab),
       std::string(8, ' ') + "ab", 8, 0, Outcome::Editing, true},
      {"insert mode ends with Esc", Keys("ab") + One(Ins) + One(Esc) + Keys("c"), "c", 1},
      {"Ctrl-J does nothing and turns insert mode off",
       Keys("ab") + One(Home) + One(Ins) + One(CharKey(10)) + Keys("X"), "Xb", 1},
      {"F1 to F12 do nothing", Keys("ab") + One(Ins) + One(Function(1)) + One(Function(12)), "ab",
       2, 0, Outcome::Editing, true},

      // Other keys
      {"keys without a row are ignored without the bell",
       Keys("a") +
           std::vector<Step>{Key{KeyKind::Left, 0, true}, Key{KeyKind::Up, 0, false, false, true},
                             Key{KeyKind::Backspace, 0, false, true}, Key{KeyKind::Alt, '!'},
                             Key{KeyKind::Alt, ','}, Key{KeyKind::Alt, 13},
                             Key{KeyKind::Unmapped}} +
           Keys("b"),
       "ab", 2},
      {"Ctrl-T leaves the line alone", Keys("ab") + One(Left) + One(Ctrl('T')), "ab", 1},

      // The limit of 255, in both modes
      {"255 characters fit", One(full), full, 255},
      {"the 256th character rings the bell", One(full) + Keys("y") + One(Enter), full, 255, 1,
       Outcome::Accepted},
      {"a group that does not fit is refused whole",
       One(std::string(250, 'x')) + One(std::string("abcdef")) + One(std::string("abcde")),
       std::string(250, 'x') + "abcde", 255, 1},
      {"a deleted character makes room again", One(full) + One(BackspaceKey) + Keys("z"),
       std::string(254, 'x') + "z", 255},
      {"groups are typed in order", One(fifteen) + One(std::string("zz")), fifteen + "zz", 17},
      {"overwriting a full line is no growth", One(full) + One(Home) + Keys("y"),
       std::string("y").append(254, 'x'), 1},
      {"inserting into a full line rings the bell", One(full) + One(Home) + One(Ins) + Keys("y"),
       full, 0, 1, Outcome::Editing, true},
      {"an inserted group that does not fit is refused whole",
       One(std::string(254, 'x')) + One(Home) + One(Ins) + One(std::string("yz")) + Keys("w"),
       std::string("w").append(254, 'x'), 1, 1, Outcome::Editing, true},
      {"Right at the end of a full line rings the bell", One(full) + One(Right), full, 255, 1},
  };
  // Tab widths 1 to 8.
  for (std::size_t typed = 0; typed < 8; ++typed) {
    // After `typed` characters the Tab adds 8 - typed blanks, from eight on an empty line to one
    // after seven, so the position is 8 in each case.
    const std::string text(typed, 'a');
    cases.push_back({std::string("Tab after ").append(std::to_string(typed)).append(" characters"),
                     Keys(text) + One(Tab), text + std::string(8 - typed, ' '), 8});
  }
  // Each bell key: one bell, the line and the insert mode unchanged.
  for (const auto& [name, key] : BellKeys()) {
    // Left comes before Ins, as Left turns insert mode off. At position 1 of "ab" with the mode
    // on, a key that moved, changed the text or switched the mode would fail one of the checks.
    cases.push_back({name + " sounds the bell", Keys("ab") + One(Left) + One(Ins) + One(key), "ab",
                     1, 1, Outcome::Editing, true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new line for each case: after Enter a used one takes no more keys, and the text of one
    // case would stand in the next.
    LineInput line;
    const Result result = Feed(line, c.steps);
    EXPECT_EQ(line.text(), c.line);
    EXPECT_EQ(line.position(), c.position);
    EXPECT_EQ(result.bells, c.bells);
    EXPECT_EQ(line.outcome(), c.outcome);
    EXPECT_EQ(line.insert_mode(), c.insert);
  }
}

// The insert-mode column of the editor's table: each key pressed with insert mode on.
TEST(LineInput, InsertModeAfterEachKey) {
  struct Row {
    const char* name;
    Key key;
    bool insert;
  };
  // Typing, Tab and deleting a single character leave the mode on; cursor moves, deleting to the
  // end or the whole line, and Ctrl-J turn it off. Ins and Ctrl-R switch it, and give false only
  // because the mode was already on.
  const Row rows[] = {
      {"a character", CharKey('x'), true},
      {"a Ctrl glyph", Ctrl('A'), true},
      {"Backspace", BackspaceKey, true},
      {"Del", Del, true},
      {"Tab", Tab, true},
      {"Ctrl-T", Ctrl('T'), true},
      {"F1", Function(1), true},
      {"a bell key", Key{KeyKind::Up}, true},
      {"an ignored key", Key{KeyKind::Unmapped}, true},
      {"Ins", Ins, false},
      {"Ctrl-R", Ctrl('R'), false},
      {"Left", Left, false},
      {"Ctrl-]", Ctrl(']'), false},
      {"Right", Right, false},
      {"Ctrl-\\", Ctrl('\\'), false},
      {"Home", Home, false},
      {"Ctrl-K", Ctrl('K'), false},
      {"End", End, false},
      {"Ctrl-N", Ctrl('N'), false},
      {"Ctrl-Left", WithCtrl(KeyKind::Left), false},
      {"Ctrl-B", Ctrl('B'), false},
      {"Ctrl-Right", WithCtrl(KeyKind::Right), false},
      {"Ctrl-F", Ctrl('F'), false},
      {"Ctrl-End", WithCtrl(KeyKind::End), false},
      {"Ctrl-E", Ctrl('E'), false},
      {"Esc", Esc, false},
      {"Ctrl-U", Ctrl('U'), false},
      {"Ctrl-J", CharKey(10), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LineInput line;
    // Left has to come before Ins, which it would undo. It also puts the position at 2, inside
    // "abc", so that Del and Ctrl-E have a character to delete.
    Feed(line, Keys("abc") + One(Left) + One(Ins) + One(row.key));
    EXPECT_EQ(line.insert_mode(), row.insert);
  }
}

TEST(LineInput, CtrlTAsksForTheLegendToBeSwitched) {
  LineInput line;
  EXPECT_FALSE(line.TakeLegendSwitch());
  line.Press(Ctrl('T'));
  EXPECT_TRUE(line.TakeLegendSwitch());
  EXPECT_FALSE(line.TakeLegendSwitch());  // taken once
  // Two presses before a take cancel out: what is pending is a switch that each Ctrl-T turns over,
  // not a count of presses.
  line.Press(Ctrl('T'));
  line.Press(Ctrl('T'));
  EXPECT_FALSE(line.TakeLegendSwitch());  // on and off again before it was taken
  // The keys went straight to Press and not through Feed, which would have taken the bells and
  // redraws; so these two checks speak for all three presses.
  EXPECT_EQ(line.TakeBells(), 0);
  EXPECT_FALSE(line.TakeRedraw());
}

TEST(LineInput, ActionsOfTheEditorsKeys) {
  struct Row {
    Key key;
    LineAction action;
  };
  // ActionOf can be asked on a const line: it looks the key up without pressing it, so the rows do
  // not affect one another and one line serves for them all.
  const LineInput line;
  for (const Row& row : {
           // Codes 32 and 255 are the ends of the typed range, and 31, just below it, rings the
           // bell. For Left the modifier decides: none is Left, Ctrl is WordLeft, Alt is Ignore.
           // F3 alone is Nothing, a different answer from Ignore.
           Row{CharKey(13), LineAction::End},
           Row{CharKey(32), LineAction::Type},
           Row{CharKey(127), LineAction::Type},
           Row{CharKey(255), LineAction::Type},
           Row{CharKey(8), LineAction::Backspace},
           Row{Key{KeyKind::Backspace}, LineAction::Backspace},
           Row{CharKey(3), LineAction::Break},
           Row{Key{KeyKind::Break}, LineAction::Break},
           Row{CharKey(31), LineAction::Bell},
           Row{CharKey(27), LineAction::DeleteLine},
           Row{Key{KeyKind::Left}, LineAction::Left},
           Row{WithCtrl(KeyKind::Left), LineAction::WordLeft},
           Row{Key{KeyKind::Left, 0, false, true}, LineAction::Ignore},
           Row{Function(3), LineAction::Nothing},
           Row{Function(3, false, true), LineAction::Bell},
           // A key held with a modifier is another key.
           Row{Key{KeyKind::Backspace, 0, false, true}, LineAction::Ignore},
           Row{Key{KeyKind::Backspace, 0, false, false, true}, LineAction::Ignore},
           Row{Key{KeyKind::EndOfInput}, LineAction::Ignore},
       }) {
    // Both fields are printed as numbers because these rows have no names; a one-byte code would
    // otherwise come out as a character.
    EXPECT_EQ(line.ActionOf(row.key), row.action)
        << static_cast<int>(row.key.kind) << " " << static_cast<int>(row.key.code);
  }
}

// What the console must draw again after each change: from the editing position before the
// change, over the old length (so that a deleted character's cell is blanked).
TEST(LineInput, RedrawCoversTheChangedCells) {
  LineInput line;
  const Result result = Feed(line, Keys("abc") + One(CtrlH) + One(CtrlH) + Keys("Z"));
  // The loop below runs to the number of redraws found, so with more than six it would read past
  // the end of `want`; the test has to stop here.
  ASSERT_EQ(result.redraws.size(), 6u);
  // Each pair is `from` and `old_length`. The first three steps append at 0, 1 and 2. The first
  // Ctrl-H takes 'c' at 2 from a length of 3; the second takes 'b' at 1 from a length of 2; then
  // 'Z' is typed at 1, where the length is 1.
  const std::pair<std::size_t, std::size_t> want[] = {{0, 0}, {1, 1}, {2, 2},
                                                      {2, 3}, {1, 2}, {1, 1}};
  for (std::size_t i = 0; i < result.redraws.size(); ++i) {
    EXPECT_EQ(result.redraws[i].from, want[i].first) << i;
    EXPECT_EQ(result.redraws[i].old_length, want[i].second) << i;
  }
  EXPECT_EQ(line.text(), "aZ");
  // Keys that change nothing ask for no redraw.
  EXPECT_TRUE(Feed(line, One(Key{KeyKind::Up})).redraws.empty());
}

// Each editing key on "abcdef" with the position after "abc": a key that only moves the position
// asks for no redraw; one that changes the text asks for the cells from where the change starts
// over the old length.
TEST(LineInput, RedrawOfEachEditingKey) {
  struct Row {
    const char* name;
    std::vector<Step> steps;
    std::optional<std::pair<std::size_t, std::size_t>> redraw;
  };
  const Row rows[] = {
      {"Left", One(Left), std::nullopt},
      {"Right", One(Right), std::nullopt},
      {"Home", One(Home), std::nullopt},
      {"End", One(End), std::nullopt},
      {"Ctrl-B", One(Ctrl('B')), std::nullopt},
      {"Ctrl-F", One(Ctrl('F')), std::nullopt},
      {"Ins", One(Ins), std::nullopt},
      {"a bell key", One(Key{KeyKind::PageUp}), std::nullopt},
      {"Del at the end", One(End) + One(Del), std::nullopt},
      {"Del", One(Del), std::pair<std::size_t, std::size_t>{3, 6}},
      {"Backspace", One(CtrlH), std::pair<std::size_t, std::size_t>{2, 6}},
      {"Ctrl-E", One(Ctrl('E')), std::pair<std::size_t, std::size_t>{3, 6}},
      {"Esc", One(Esc), std::pair<std::size_t, std::size_t>{0, 6}},
      {"overwrite", Keys("X"), std::pair<std::size_t, std::size_t>{3, 6}},
      {"insert", One(Ins) + Keys("X"), std::pair<std::size_t, std::size_t>{3, 6}},
      {"Tab", One(Tab), std::pair<std::size_t, std::size_t>{3, 6}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LineInput line;
    // The six redraws of the typing are taken and dropped by this Feed, so that those of the key
    // under test stand alone in the next. Home and three times Right lead to 3; Right is not
    // pressed at the end, where it would add a blank.
    Feed(line, Keys("abcdef") + One(Home) + One(Right) + One(Right) + One(Right));
    const Result result = Feed(line, row.steps);
    if (!row.redraw) {
      EXPECT_TRUE(result.redraws.empty());
      continue;
    }
    // Element 0 is read next, so the count has to hold first. A failure here leaves the whole
    // test, and the rows after it are not run.
    ASSERT_EQ(result.redraws.size(), 1u);
    EXPECT_EQ(result.redraws[0].from, row.redraw->first);
    EXPECT_EQ(result.redraws[0].old_length, row.redraw->second);
  }
}

// The insert-mode column of the key table: in a table with a key that switches insert mode and
// one that turns it off, the mode follows the column (it decides the cursor's shape).
TEST(LineInput, InsertModeFollowsTheTableColumn) {
  // The two numbers bound the codes that a row takes: 32 to 255 for typed characters, 13 alone for
  // Enter. Insert and Left have the action Ignore here, so a change of mode can come only from the
  // last column and not from what the action does.
  constexpr LineKey Table[] = {
      {KeyKind::Char, 32, 255, LineAction::Type, InsertEffect::Unchanged},
      {KeyKind::Insert, 0, 255, LineAction::Ignore, InsertEffect::Switched},
      {KeyKind::Left, 0, 255, LineAction::Ignore, InsertEffect::Off},
      {KeyKind::Char, 13, 13, LineAction::End, InsertEffect::Unchanged},
  };
  const Key ins{KeyKind::Insert};
  const Key off{KeyKind::Left};
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool insert;
  };
  // Switched turns the mode over, so two presses end at false, while Off sets it, so a press with
  // the mode already off leaves false. Enter ends the line without resetting the mode.
  const Case cases[] = {
      {"every line starts in overwrite mode", {}, false},
      {"switched on", One(ins), true},
      {"typing leaves it as it is", One(ins) + Keys("ab"), true},
      {"switched twice", One(ins) + One(ins), false},
      {"turned off", One(ins) + One(off), false},
      {"off stays off", One(off), false},
      {"it lasts to the end of the line", One(ins) + One(Enter), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineInput line(Table);
    Feed(line, c.steps);
    EXPECT_EQ(line.insert_mode(), c.insert);
  }
}

}  // namespace
