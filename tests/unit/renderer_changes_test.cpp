// The account of its changes that the cell model keeps for the renderer: which rows were written
// and which band scrolled by how much since the renderer last took it. The renderer compares
// only those rows, so the account must never leave out a row that differs.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "terminal/cell_screen.h"

namespace {

using terminal::Attr;
using terminal::Cell;
using terminal::CellScreen;
using terminal::Rows;
using terminal::ScreenChanges;

using Edits = std::function<void(CellScreen&)>;

constexpr Attr Grey{7, 0, false};

std::vector<int> RowsOf(const ScreenChanges& changes) {
  std::vector<int> rows;
  for (int r = 0; r < Rows; ++r) {
    if (changes.rows.test(static_cast<std::size_t>(r))) rows.push_back(r);
  }
  return rows;
}

void Write(CellScreen& m, int row) {
  m.Set(row, 0, Cell{'x', Grey});
}

TEST(RendererChangesTest, TheAccountNamesTheRowsWrittenAndTheBandScrolled) {
  struct Case {
    const char* name;
    Edits edits;
    std::vector<int> rows;
    int first = 0, last = 0, by = 0;
  };
  auto scroll = [](int first, int last, int times) {
    return [=](CellScreen& m) {
      for (int i = 0; i < times; ++i) m.ScrollUp(first, last, Grey);
    };
  };
  const std::vector<Case> cases = {
      {"nothing", [](CellScreen&) {}, {}},
      {"a cell written", [](CellScreen& m) { Write(m, 3); }, {3}},
      {"a cell read, through a screen that may be written",
       [](CellScreen& m) { (void)m.at(4, 4); },
       {}},
      {"rows filled", [](CellScreen& m) { m.FillRows(2, 4, Grey); }, {2, 3, 4}},
      {"a window scrolled", scroll(0, 23, 1), {23}, 0, 23, 1},
      {"scrolled three times", scroll(0, 23, 3), {21, 22, 23}, 0, 23, 3},
      {"the whole screen", scroll(0, 24, 1), {24}, 0, 24, 1},
      {"a row written, then scrolled: it moves up with the band",
       [](CellScreen& m) {
         Write(m, 10);
         m.ScrollUp(0, 23, Grey);
       },
       {9, 23},
       0,
       23,
       1},
      {"the band's top row written, then scrolled out",
       [](CellScreen& m) {
         Write(m, 0);
         m.ScrollUp(0, 23, Grey);
       },
       {23},
       0,
       23,
       1},
      {"scrolled, then a row written",
       [](CellScreen& m) {
         m.ScrollUp(0, 23, Grey);
         Write(m, 5);
       },
       {5, 23},
       0,
       23,
       1},
      {"a row below the band stays",
       [](CellScreen& m) {
         Write(m, 24);
         m.ScrollUp(0, 23, Grey);
       },
       {23, 24},
       0,
       23,
       1},
      {"another band scrolled after: its rows count as written",
       [](CellScreen& m) {
         m.ScrollUp(0, 23, Grey);
         m.ScrollUp(5, 10, Grey);
       },
       {5, 6, 7, 8, 9, 10, 23},
       0,
       23,
       1},
      {"a band scrolled by its height: no scroll, every row new", scroll(3, 5, 3), {3, 4, 5}},
      {"one row less than its height", scroll(3, 5, 2), {4, 5}, 3, 5, 2},
      {"a band of one row", scroll(7, 7, 1), {7}},
  };
  for (const Case& c : cases) {
    CellScreen model;
    (void)model.TakeChanges();
    c.edits(model);
    const ScreenChanges changes = model.TakeChanges();
    EXPECT_FALSE(changes.all) << c.name;
    EXPECT_EQ(RowsOf(changes), c.rows) << c.name;
    EXPECT_EQ(changes.by, c.by) << c.name;
    if (c.by > 0) {
      EXPECT_EQ(changes.first, c.first) << c.name;
      EXPECT_EQ(changes.last, c.last) << c.name;
    }
  }
}

TEST(RendererChangesTest, ANewModelOrACopyTellsNothingOfItsPast) {
  struct Case {
    const char* name;
    std::function<CellScreen(const CellScreen&)> make;
    bool same_cells;  // as the source: the account is no part of what a model shows
  };
  const std::vector<Case> cases = {
      {"a new model", [](const CellScreen&) { return CellScreen(); }, false},
      {"a copy", [](const CellScreen& source) { return CellScreen(source); }, true},
      {"an assignment",
       [](const CellScreen& source) {
         CellScreen model;
         (void)model.TakeChanges();
         model = source;
         return model;
       },
       true},
  };
  for (const Case& c : cases) {
    CellScreen source;
    Write(source, 2);
    (void)source.TakeChanges();  // the source's account is clean: its copy's must not be
    CellScreen model = c.make(source);
    EXPECT_EQ(model == source, c.same_cells) << c.name;
    EXPECT_TRUE(model.TakeChanges().all) << c.name;
    // From then on it keeps its own account.
    Write(model, 6);
    const ScreenChanges second = model.TakeChanges();
    EXPECT_FALSE(second.all) << c.name;
    EXPECT_EQ(RowsOf(second), std::vector<int>{6}) << c.name;
  }
}

// An account is taken under the stamp the model showed, and the next one begins under a new
// stamp; no stamp is given twice, in one model or in two.
TEST(RendererChangesTest, EachAccountBeginsUnderANewStamp) {
  CellScreen a;
  CellScreen b;
  std::set<std::uint64_t> given;
  for (int i = 0; i < 3; ++i) {
    for (CellScreen* model : {&a, &b}) {
      const std::uint64_t stamp = model->stamp();
      EXPECT_EQ(model->TakeChanges().since, stamp);
      EXPECT_NE(model->stamp(), stamp);
      EXPECT_TRUE(given.insert(stamp).second) << "stamp " << stamp << " given twice";
    }
  }
  const CellScreen copy = a;
  EXPECT_TRUE(given.insert(copy.stamp()).second) << "a copy's stamp is its own";
}

// Random writes, fills and scrolls: every row the account leaves out holds what the row it names
// as its source held when the account began.
TEST(RendererChangesTest, RowsLeftOutOfTheAccountHoldWhatItSays) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    CellScreen model;
    for (int r = 0; r < Rows; ++r) {
      for (int c = 0; c < terminal::Cols; ++c) {
        model.Set(r, c, Cell{static_cast<std::uint8_t>(pick(33, 126)), Grey});
      }
    }
    for (int round = 0; round < 20; ++round) {
      (void)model.TakeChanges();
      const CellScreen before = model;
      for (int edit = pick(1, 6); edit > 0; --edit) {
        switch (pick(0, 3)) {
          case 0:
            model.Set(pick(0, Rows - 1), pick(0, terminal::Cols - 1),
                      Cell{static_cast<std::uint8_t>(pick(33, 126)), Grey});
            break;
          case 1: {
            const int first = pick(0, Rows - 1);
            model.FillRows(first, pick(first, Rows - 1), Attr{3, 1, false});
            break;
          }
          default: {
            // Mostly the same band, as a text window scrolls.
            const bool window = pick(0, 3) != 0;
            const int first = window ? 0 : pick(0, Rows - 2);
            const int last = window ? 23 : pick(first + 1, Rows - 1);
            model.ScrollUp(first, last, Attr{2, 4, false});
            break;
          }
        }
      }
      const ScreenChanges changes = model.TakeChanges();
      ASSERT_FALSE(changes.all);
      for (int r = 0; r < Rows; ++r) {
        if (changes.rows.test(static_cast<std::size_t>(r))) continue;
        const bool moved = changes.by > 0 && r >= changes.first && r <= changes.last - changes.by;
        const int from = moved ? r + changes.by : r;
        ASSERT_TRUE(changes.by == 0 || r < changes.first || r > changes.last || moved)
            << "seed " << seed << " round " << round << ": row " << r << " came in blank";
        for (int c = 0; c < terminal::Cols; ++c) {
          ASSERT_EQ(model.at(r, c), before.at(from, c))
              << "seed " << seed << " round " << round << ": row " << r << " from " << from;
        }
      }
    }
  }
}

}  // namespace
