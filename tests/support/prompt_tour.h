// Every place where bankedit or doorsetup waits for a key or a line, as one table: for each stop
// its name, its program, the files its directory starts with, the keys typed to reach it and how
// to know on the pty that it has been reached. StartAt starts a program and drives it to a stop,
// so a test can do the same thing (a signal, a hang-up, a burst of bytes) at every prompt.
//
// Each stop is reached from an earlier one (`from`, empty for the program's start) by the keys
// typed there, so the keys from the start are the chain's (KeysFromStart). The stops on the way
// only ever wait for screens that do not depend on the files, so one directory set-up, the
// stop's own, serves the whole chain.
//
// Screens with no wait of their own are not stops: the list maker's "PROGRAM ABORTED!" and its
// closing message end the program at once, and so do doorsetup's closing lines and its fatal
// report.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_table.h"
#include "tests/support/temp_dir.h"

namespace testkit {

enum class TourProgram { Bankedit, Doorsetup };

// What the directory holds when the program starts.
enum class TourFiles {
  None,             // an empty directory
  FewRecords,       // QUESTION.DAT of 3 records: 1 and 3 hold questions, 2 is an empty slot
  FullList,         // QUESTION.DAT of 500 records, every one holding a question
  QuestionFileDir,  // a directory named QUESTION.DAT: the list maker's open fails
  OldSetupFiles,    // a board.txt and a Trivia.cfg from an earlier run
};

// How a stop is known to be reached; the first of these that is set decides.
struct TourReached {
  std::optional<ExpectedScreen> screen;  // the terminal shows this whole screen (and a waiting
                                         // screen's cursor is visible)
  std::string prompt;  // else: the cursor waits, visible, right after this text on its row
  std::string text;    // else: this text stands on some row (a key wait hides the cursor)
};

struct TourStop {
  std::string name;  // usable as a test name: letters and digits only
  TourProgram program;
  TourFiles files;
  std::string from;  // the stop this one is reached from; "" for the program's start
  std::string keys;  // typed once `from` has been reached
  TourReached reached;
  bool key_wait = false;  // a wait for one key (after a break or a fatal report), not a line
};

// A stop in test names and failure messages: its name.
void PrintTo(const TourStop& stop, std::ostream* os);

// Every stop of both programs, each program's in the order a run meets them.
const std::vector<TourStop>& PromptTour();

// The stop of that name; throws std::out_of_range when there is none.
const TourStop& TourStopNamed(std::string_view name);

// The keys typed from the program's start to `stop`, one entry per stop passed.
std::vector<std::string> KeysFromStart(const TourStop& stop);

// The files TourFiles places, by name and bytes (QuestionFileDir: none, see MakeTourFiles).
std::map<std::string, std::string> TourFileBytes(TourFiles files);

// Places the files of `files` in `dir`.
void MakeTourFiles(TourFiles files, const TempDir& dir);

// The stop's program, started in `dir`.
ChildSpec TourChild(const TourStop& stop, const TempDir& dir);

// Waits until the pty shows that `stop` has been reached; the failure shows the screen.
testing::AssertionResult WaitAtStop(PtySession& s, const TourStop& stop);

// From the program's start (raw mode first, so keys arrive as typed) through every stop of the
// chain to `stop`, waiting at each before typing its keys.
testing::AssertionResult DriveTo(PtySession& s, const TourStop& stop);

// A session started and driven to a stop: `reached` says whether it got there.
struct TourSession {
  std::unique_ptr<PtySession> session;
  testing::AssertionResult reached = testing::AssertionFailure();
};

// Places the stop's files in `dir`, starts `child` (TourChild(stop, dir) adjusted by the caller,
// e.g. run under job control or with the fault shim) on a new pty and drives it to `stop`.
TourSession StartAt(const TourStop& stop, const TempDir& dir, const ChildSpec& child,
                    const PtyOptions& options = {});
// The same with TourChild(stop, dir) as it is.
TourSession StartAt(const TourStop& stop, const TempDir& dir);

}  // namespace testkit
