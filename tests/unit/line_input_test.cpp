// The line input model alone: key sequences in; the line, the editing position, the bells and
// the outcome out. Groups of typed-ahead characters are given as strings.
#include "bankedit/line_input.h"

#include <gtest/gtest.h>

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

const Key Enter = CharKey(13);
const Key BackspaceKey{KeyKind::Backspace};
const Key CtrlH = CharKey(8);

std::vector<Step> Keys(std::string_view text) {
  std::vector<Step> steps;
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

Result Feed(LineInput& line, const std::vector<Step>& steps) {
  Result result;
  for (const Step& step : steps) {
    if (const Key* key = std::get_if<Key>(&step)) {
      line.Press(*key);
    } else {
      line.TypeGroup(std::get<std::string>(step));
    }
    result.bells += line.TakeBells();
    if (auto redraw = line.TakeRedraw()) result.redraws.push_back(*redraw);
  }
  return result;
}

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::string line;
  std::size_t position;
  int bells;
  Outcome outcome;
};

TEST(LineInput, KeySequences) {
  const std::string full(255, 'x');
  const std::string fifteen(15, 'y');
  const Case cases[] = {
      {"nothing typed", {}, "", 0, 0, Outcome::Editing},
      {"typed text", Keys("abc"), "abc", 3, 0, Outcome::Editing},
      {"Enter ends the line", Keys("ab") + One(Enter), "ab", 2, 0, Outcome::Accepted},
      {"keys after Enter change nothing", Keys("a") + One(Enter) + Keys("b"), "a", 1, 0,
       Outcome::Accepted},
      {"the glyph of 127 is typed", Keys("a\x7f"), "a\x7f", 2, 0, Outcome::Editing},
      {"codes up to 255 are typed", Keys("\x80\xff "), "\x80\xff ", 3, 0, Outcome::Editing},
      {"Backspace key deletes the last character", Keys("abc") + One(BackspaceKey), "ab", 2, 0,
       Outcome::Editing},
      {"Ctrl-H deletes the last character", Keys("abc") + One(CtrlH), "ab", 2, 0, Outcome::Editing},
      {"Backspace on an empty line does nothing", One(BackspaceKey) + One(CtrlH), "", 0, 0,
       Outcome::Editing},
      {"Backspace deletes back to the empty line",
       Keys("ab") + One(CtrlH) + One(CtrlH) + Keys("c") + One(CtrlH) + One(CtrlH), "", 0, 0,
       Outcome::Editing},
      {"Ctrl-C breaks", Keys("ab") + One(CharKey(3)), "ab", 2, 0, Outcome::Break},
      {"the break key breaks", Keys("ab") + One(Key{KeyKind::Break}), "ab", 2, 0, Outcome::Break},
      {"other keys are ignored without the bell",
       Keys("a") +
           std::vector<Step>{CharKey(1), CharKey(9), CharKey(10), CharKey(27), Key{KeyKind::Left},
                             Key{KeyKind::Up}, Key{KeyKind::Delete}, Key{KeyKind::Function, 1},
                             Key{KeyKind::Alt, 'x'}, Key{KeyKind::Unmapped}} +
           Keys("b"),
       "ab", 2, 0, Outcome::Editing},
      {"255 characters fit", One(full), full, 255, 0, Outcome::Editing},
      {"the 256th character rings the bell", One(full) + Keys("y") + One(Enter), full, 255, 1,
       Outcome::Accepted},
      {"a group that does not fit is refused whole",
       One(std::string(250, 'x')) + One(std::string("abcdef")) + One(std::string("abcde")),
       std::string(250, 'x') + "abcde", 255, 1, Outcome::Editing},
      {"a deleted character makes room again", One(full) + One(BackspaceKey) + Keys("z"),
       std::string(254, 'x') + "z", 255, 0, Outcome::Editing},
      {"groups are typed in order", One(fifteen) + One(std::string("zz")), fifteen + "zz", 17, 0,
       Outcome::Editing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineInput line;
    const Result result = Feed(line, c.steps);
    EXPECT_EQ(line.text(), c.line);
    EXPECT_EQ(line.position(), c.position);
    EXPECT_EQ(result.bells, c.bells);
    EXPECT_EQ(line.outcome(), c.outcome);
    EXPECT_FALSE(line.insert_mode());
  }
}

TEST(LineInput, ActionsOfTheEditorsKeys) {
  struct Row {
    Key key;
    LineAction action;
  };
  const LineInput line;
  for (const Row& row : {
           Row{CharKey(13), LineAction::End},
           Row{CharKey(32), LineAction::Type},
           Row{CharKey(127), LineAction::Type},
           Row{CharKey(255), LineAction::Type},
           Row{CharKey(8), LineAction::Backspace},
           Row{Key{KeyKind::Backspace}, LineAction::Backspace},
           Row{CharKey(3), LineAction::Break},
           Row{Key{KeyKind::Break}, LineAction::Break},
           Row{CharKey(31), LineAction::Ignore},
           // A key held with a modifier is another key.
           Row{Key{KeyKind::Backspace, 0, false, true}, LineAction::Ignore},
           Row{Key{KeyKind::Backspace, 0, false, false, true}, LineAction::Ignore},
           Row{Key{KeyKind::EndOfInput}, LineAction::Ignore},
       }) {
    EXPECT_EQ(line.ActionOf(row.key), row.action)
        << static_cast<int>(row.key.kind) << " " << static_cast<int>(row.key.code);
  }
}

// What the console must draw again after each change: from the editing position before the
// change, over the old length (so that a deleted character's cell is blanked).
TEST(LineInput, RedrawCoversTheChangedCells) {
  LineInput line;
  const Result result = Feed(line, Keys("abc") + One(CtrlH) + One(CtrlH) + Keys("Z"));
  ASSERT_EQ(result.redraws.size(), 6u);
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

// The insert-mode column of the key table: in a table with a key that switches insert mode and
// one that turns it off, the mode follows the column (it decides the cursor's shape).
TEST(LineInput, InsertModeFollowsTheTableColumn) {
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
