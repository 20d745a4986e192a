// A long scripted session of the editor, headless (standard input from a file, no terminal):
// every screen returns to the menu's loop, so the stack and memory stay flat however many trips
// are made. A memory bound, not a time one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

TEST(BankeditSessionMemory, ThirtyThousandTripsPeakAsTenDo) {
  long peak_kb[2] = {};
  const int trips[2] = {10, 30'000};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(trips[i]);
    TempDir dir;
    const std::string file = Records(3, BlankRecord);
    dir.Write("QUESTION.DAT", file);
    ChildSpec child = Bankedit(dir);
    // The sanitizer's quarantines keep freed memory on purpose, and its allocation stacks and
    // leak bookkeeping grow with every allocation; without them the peak is the program's own.
    std::string asan =
        "quarantine_size_mb=0:thread_local_quarantine_size_kb=0:malloc_context_size=0:"
        "detect_leaks=0";
    if (const char* own = std::getenv("ASAN_OPTIONS")) asan = std::string(own) + ":" + asan;
    child.env["ASAN_OPTIONS"] = asan;
    const HeadlessResult run =
        HeadlessRun(child, {.stdin_mode = StdinMode::File, .input = Trips(trips[i])});
    ASSERT_EQ(run.status, ProcessStatus::Exited(0)) << run.err;
    // The blank question was written into slot 1, which keeps its number and stays empty.
    EXPECT_EQ(dir.Read("QUESTION.DAT"),
              WithRecord(file, 1, Filled(1, {"", "A", "B", "C", "D", "a"})));
    peak_kb[i] = run.peak_rss_kb;
  }
  EXPECT_GT(peak_kb[0], 0);
  EXPECT_LE(peak_kb[1], peak_kb[0] + SlackKb) << "10 trips: " << peak_kb[0] << " KiB";
}

}  // namespace
}  // namespace testkit
