// Long scripted sessions of the editor, headless (standard input from a file, no terminal):
// every screen returns to the menu's loop, so the stack and memory stay flat however many trips
// are made. Memory bounds, not time ones (the time per step is a figure of bench/long_session).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/long_session.h"
#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/headless_run.h"

namespace testkit {
namespace {

// `trips` trips through the menu: mostly the viewer left at once with 0, now and then a question
// viewed, one edited without a change, or a blank question added (its slot stays empty, so the
// list never fills).
std::string Trips(int trips) {
  constexpr const char* Rare[] = {"1\r2\r\r0\r", "2\r2\r\rn\r", "3\r\rA\rB\rC\rD\ra\rn\r"};
  std::string keys(ToEditorMenu);
  for (int i = 0; i < trips; ++i) keys += i % 100 < 3 ? Rare[i % 100] : "1\r0\r";
  return keys + "4\r";
}

// The sanitizer's own allocator and shadow memory wander by several hundred KiB between runs; a
// menu that called itself instead of looping would still grow by megabytes there in 30,000 trips.
#if defined(__SANITIZE_ADDRESS__)
constexpr long SlackKb = 2048;
#else
constexpr long SlackKb = 512;
#endif

// bankedit in `dir` on `input`, its peak memory its own: started through peak_memory, since a
// child forked from this process would count this process's pages in its peak; and without the
// sanitizer's quarantines, which keep freed memory on purpose, nor its allocation stacks and leak
// bookkeeping, which grow with every allocation.
HeadlessResult RunMeasured(const TempDir& dir, const std::string& input) {
  ChildSpec child = Bankedit(dir);
  child.argv.insert(child.argv.begin(), PEAK_MEMORY_PATH);
  std::string asan =
      "quarantine_size_mb=0:thread_local_quarantine_size_kb=0:malloc_context_size=0:"
      "detect_leaks=0";
  if (const char* own = std::getenv("ASAN_OPTIONS")) asan = std::string(own) + ":" + asan;
  child.env["ASAN_OPTIONS"] = asan;
  HeadlessResult run = HeadlessRun(child, {.stdin_mode = StdinMode::File, .input = input});
  constexpr std::string_view Peak = "peak_rss_kb=";
  const std::size_t at = run.err.rfind(Peak);
  run.peak_rss_kb = at == std::string::npos ? 0 : std::atol(run.err.c_str() + at + Peak.size());
  if (at != std::string::npos) run.err.erase(at);
  return run;
}

TEST(BankeditSessionMemory, ThirtyThousandTripsPeakAsTenDo) {
  long peak_kb[2] = {};
  const int trips[2] = {10, 30'000};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(trips[i]);
    TempDir dir;
    const std::string file = Records(3, BlankRecord);
    dir.Write("QUESTION.DAT", file);
    const HeadlessResult run = RunMeasured(dir, Trips(trips[i]));
    ASSERT_EQ(run.status, ProcessStatus::Exited(0)) << run.err;
    // The blank question was written into slot 1, which keeps its number and stays empty.
    EXPECT_EQ(dir.Read("QUESTION.DAT"),
              WithRecord(file, 1, Filled(1, {"", "A", "B", "C", "D", "a"})));
    peak_kb[i] = run.peak_rss_kb;
  }
  EXPECT_GT(peak_kb[0], 0);
  EXPECT_LE(peak_kb[1], peak_kb[0] + SlackKb) << "10 trips: " << peak_kb[0] << " KiB";
}

std::size_t Occurrences(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size())) {
    ++count;
  }
  return count;
}

// The texts that mark each screen of the session, counted in its transcript.
constexpr std::string_view Marks[] = {
    "QUESTION # 7\r\n",                            // the viewer showing question 7
    "DO YOU WISH TO EDIT MORE ON THIS QUESTION?",  // each pass of the field editor
    "SORRY BUT ALL 500 QUESTIONS ARE COMPLETED!",  // the adder's full list
    "TRIVIA QUESTION EDITOR AND LIST MAKER",       // the start menu
    "A NEW BLANK TRIVIA LIST HAS BEEN CREATED!",   // the list maker's end
};
constexpr std::size_t MarkCount = std::size(Marks);

struct CountedRun {
  std::array<std::size_t, MarkCount> shown{};
  long peak_rss_kb = 0;
};

// One run of the session, its transcript counted.
CountedRun RunCounted(const TempDir& dir, const std::string& input) {
  const HeadlessResult run = RunMeasured(dir, input);
  EXPECT_EQ(run.status, ProcessStatus::Exited(0)) << run.err;
  CountedRun counted;
  for (std::size_t i = 0; i < MarkCount; ++i) counted.shown[i] = Occurrences(run.out, Marks[i]);
  counted.peak_rss_kb = run.peak_rss_kb;
  return counted;
}

// The list after a session: every slot's text blanked by the list maker, the rest as the
// session left it (slot 500 as the adder filled it, once the session has added a question).
std::string ListAfter(const bench::LongSession& session) {
  std::string file = bench::LongSessionList();
  for (std::size_t n = 0; n < BlankListRecords; ++n) file.replace(n * RecordSize + 2, 60, 60, ' ');
  if (session.full_lists > 0) {
    file = WithRecord(file, 500,
                      Filled(500, {"", "CHOICE A", "CHOICE B", "CHOICE C", "CHOICE D", "B"}));
  }
  return file;
}

// A session through every screen: the start menu (refused answers draw it again), the greeting,
// the menu, the viewer, the field editor and its repeat pass, the adder, the full list's message
// and the list maker. 10,000 steps peak as 10 do.
TEST(BankeditSessionMemory, TenThousandStepsThroughEveryScreenPeakAsTenDo) {
  long peak_kb[2] = {};
  const int steps[2] = {10, 10'000};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(steps[i]);
    const bench::LongSession session = bench::MakeLongSession(steps[i]);
    TempDir dir;
    dir.Write("QUESTION.DAT", bench::LongSessionList());
    const CountedRun editor = RunCounted(dir, session.editor_run);
    const CountedRun maker = RunCounted(dir, session.list_maker_run);

    // Each screen was shown as often as the script meant it to be.
    const std::array<std::size_t, MarkCount> editor_shown = {session.views, 2 * session.edits,
                                                             session.full_lists, 1, 0};
    const std::array<std::size_t, MarkCount> maker_shown = {0, 0, 0,
                                                            session.start_menu_refusals + 1, 1};
    EXPECT_EQ(editor.shown, editor_shown);
    EXPECT_EQ(maker.shown, maker_shown);
    EXPECT_EQ(dir.Read("QUESTION.DAT"), ListAfter(session));
    peak_kb[i] = std::max(editor.peak_rss_kb, maker.peak_rss_kb);
  }
  EXPECT_GT(peak_kb[0], 0);
  EXPECT_LE(peak_kb[1], peak_kb[0] + SlackKb) << "10 steps: " << peak_kb[0] << " KiB";
}

}  // namespace
}  // namespace testkit
