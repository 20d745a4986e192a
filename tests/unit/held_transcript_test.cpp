// The transcript of a scripted run (standard input and standard output both redirected), which the
// editor holds and writes in larger pieces: each flow, run with its keys from standard input (held)
// and from the keyboard (written as it is printed), gives the same bytes, the same report and
// status and the same QUESTION.DAT, also when standard output fills up at any byte; the feeder of
// the input has seen everything printed so far whenever the program waits for it; and the pieces
// are few and bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bankedit/console/window_writer.h"
#include "bankedit/screens/editor.h"
#include "common/file_system.h"
#include "terminal/console_host.h"
#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/bankedit_screens.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace {

// Keys from a script in which '|' marks a point where the keys typed so far have run out: the
// program has to wait there, and the feeder looks at what standard output has received.
class FeederKeys final : public terminal::KeySource {
 public:
  FeederKeys(std::string_view script, const std::string& out) : out_(out) {
    for (const char c : script) entries_.push_back(c == '|' ? -1 : static_cast<unsigned char>(c));
  }

  terminal::Key Next() override {
    while (!entries_.empty() && entries_.front() < 0) {
      entries_.pop_front();
      seen_at_waits_.push_back(out_);
    }
    return Take();
  }
  std::optional<terminal::Key> Poll() override {
    if (!entries_.empty() && entries_.front() < 0) return std::nullopt;
    return Take();
  }
  void Discard() override {
    while (!entries_.empty() && entries_.front() >= 0) entries_.pop_front();
  }

  // What standard output held at each wait, in order.
  const std::vector<std::string>& seen_at_waits() const { return seen_at_waits_; }

 private:
  terminal::Key Take() {
    // The end of the script is the end of the input, there at once as a file's end is.
    if (entries_.empty()) return terminal::Key{terminal::KeyKind::EndOfInput};
    const int code = entries_.front();
    entries_.pop_front();
    return terminal::CharKey(static_cast<std::uint8_t>(code));
  }

  const std::string& out_;
  std::deque<int> entries_;
  std::vector<std::string> seen_at_waits_;
};

// Standard output redirected to a device that takes `room` bytes (a full disk after them), with
// the keys from standard input or from the keyboard.
class RedirectedHost final : public terminal::ConsoleHost {
 public:
  RedirectedHost(bool keys_from_stdin, std::string_view script, std::size_t room)
      : keys_from_stdin_(keys_from_stdin), room_(room), keys_(script, out_) {}

  terminal::CellScreen& screen() override { return screen_; }
  terminal::KeySource& keyboard() override { return keys_; }
  terminal::KeySource& input() override { return keys_; }
  bool stdin_is_console() const override { return !keys_from_stdin_; }
  bool stdout_is_console() const override { return false; }
  int WriteStdout(std::string_view bytes) override {
    writes_.push_back(bytes.size());
    const std::size_t fits = std::min(bytes.size(), room_ - std::min(room_, out_.size()));
    out_ += bytes.substr(0, fits);
    return fits == bytes.size() ? 0 : ENOSPC;
  }
  void Pause(int) override {}
  void Flush() override {}

  const std::string& out() const { return out_; }
  const std::vector<std::size_t>& writes() const { return writes_; }
  const FeederKeys& keys() const { return keys_; }

 private:
  bool keys_from_stdin_;
  std::size_t room_;
  std::string out_;
  std::vector<std::size_t> writes_;
  terminal::CellScreen screen_;
  FeederKeys keys_;
};

struct Flow {
  const char* name;
  std::optional<std::string> file;  // QUESTION.DAT before; none: no file
  std::string script;
  std::optional<testkit::Call> failing_call;  // a file call that fails (its first), with EIO
};

// Two questions, then two empty slots for the adder.
std::string TwoFilledTwoEmpty() {
  return testkit::Records(
      4, [](int n) { return n <= 2 ? testkit::Numbered(n) : testkit::BlankRecord(n); });
}

std::vector<Flow> Flows() {
  const std::string question = "WHAT?\rA\rB\rC\rD\rA\r";
  return {
      {"list maker, new file", std::nullopt, "2\r|Y\r", std::nullopt},
      {"list maker, aborted", testkit::Records(3, testkit::Numbered), "2\rn\r", std::nullopt},
      {"adder, two questions", TwoFilledTwoEmpty(),
       "1\r\r3\r" + question + "y\r|" + question + "n\r|4\r", std::nullopt},
      {"viewer, a refused answer and two questions", testkit::Records(3, testkit::Numbered),
       "1\r\r1\rx,y\r2\r|\r0\r4\r", std::nullopt},
      {"field editor, two passes", testkit::Records(3, testkit::Numbered),
       "1\r\r2\r2\r1\rNEW\ry\r3\rCHOICE\rn\r4\r", std::nullopt},
      {"input past its end in the adder", TwoFilledTwoEmpty(), "1\r\r3\rWHAT?\rA\r", std::nullopt},
      {"break key in the editor menu", testkit::Records(3, testkit::Numbered), "1\r\r|12\x03",
       std::nullopt},
      {"a failing read in the viewer", testkit::Records(3, testkit::Numbered),
       "1\r\r1\r|2\r\r0\r4\r", testkit::Call::Pread},
      {"a failing write in the adder", TwoFilledTwoEmpty(), "1\r\r3\r" + question + "n\r4\r",
       testkit::Call::Pwrite},
  };
}

struct Outcome {
  int status = 0;
  std::string out;
  std::string err;
  std::optional<std::string> file;
  std::vector<std::string> seen_at_waits;
  std::vector<std::size_t> writes;
};

Outcome RunFlow(const Flow& flow, bool keys_from_stdin, std::size_t room = std::string::npos) {
  testkit::InTempDir here;
  if (flow.file) here.dir().Write("QUESTION.DAT", *flow.file);
  testkit::FaultyFileSystem files;
  if (flow.failing_call) files.FailAt(*flow.failing_call, 1, EIO);
  RedirectedHost host(keys_from_stdin, flow.script, room);
  Outcome outcome;
  outcome.status =
      bankedit::RunEditor(host, files, [&outcome](std::string_view text) { outcome.err += text; });
  outcome.out = host.out();
  if (std::filesystem::exists("QUESTION.DAT")) outcome.file = here.dir().Read("QUESTION.DAT");
  outcome.seen_at_waits = host.keys().seen_at_waits();
  outcome.writes = host.writes();
  return outcome;
}

// The report's message, without its location: a held piece that cannot be written is located at
// the first print it holds, which need not be the print the device filled up in.
std::string Message(const std::string& report) {
  return report.empty() ? "" : testkit::FatalReportInText(report);
}

TEST(HeldTranscript, SameBytesReportsAndFileAsWrittenAtOnce) {
  for (const Flow& flow : Flows()) {
    SCOPED_TRACE(flow.name);
    const Outcome at_once = RunFlow(flow, false);
    const Outcome held = RunFlow(flow, true);
    EXPECT_EQ(held.status, at_once.status);
    EXPECT_EQ(held.out, at_once.out);
    EXPECT_EQ(held.err, at_once.err);
    EXPECT_EQ(held.file, at_once.file);
    // Whoever feeds the input has had every line printed before each wait.
    EXPECT_EQ(held.seen_at_waits, at_once.seen_at_waits);
    EXPECT_FALSE(held.seen_at_waits.empty() && flow.script.find('|') != std::string::npos);
  }
}

TEST(HeldTranscript, AnOutputThatFillsUpAnywhereEndsTheRunAsItDoesWrittenAtOnce) {
  for (const Flow& flow : Flows()) {
    SCOPED_TRACE(flow.name);
    const std::size_t length = RunFlow(flow, false).out.size();
    ASSERT_GT(length, 0U);
    // Every byte for the first screen, then every 7th: the ends of prompts, of the screens
    // before a file is opened or written, of the report.
    for (std::size_t room = 0; room < length; room += room < 100 ? 1 : 7) {
      SCOPED_TRACE(::testing::Message() << "room for " << room << " of " << length << " bytes");
      const Outcome at_once = RunFlow(flow, false, room);
      const Outcome held = RunFlow(flow, true, room);
      ASSERT_EQ(at_once.out.size(), room) << "the output did not fill up";
      EXPECT_EQ(held.status, at_once.status);
      EXPECT_EQ(held.out, at_once.out);
      EXPECT_EQ(Message(held.err), Message(at_once.err));
      EXPECT_EQ(held.file, at_once.file) << "the file was touched after the transcript failed";
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST(HeldTranscript, AScriptedFillIsWrittenInAPieceAQuestion) {
  // 30 questions into 30 empty slots: the menus, then each question's prompts and answers in one
  // piece before its record is written, then the rest at the end.
  constexpr int Questions = 30;
  Flow fill{"fill", testkit::Records(Questions, testkit::BlankRecord), "1\r\r3\r", std::nullopt};
  for (int k = 1; k <= Questions; ++k) {
    fill.script += "QUESTION " + std::to_string(k) + "\rA\rB\rC\rD\rA\r";
    fill.script += k < Questions ? "y\r" : "n\r4\r";
  }
  const Outcome at_once = RunFlow(fill, false);
  const Outcome held = RunFlow(fill, true);
  EXPECT_EQ(held.out, at_once.out);
  EXPECT_EQ(held.file, at_once.file);
  EXPECT_LE(held.writes.size(), static_cast<std::size_t>(Questions + 2));
  EXPECT_GT(at_once.writes.size(), static_cast<std::size_t>(10 * Questions));
}

TEST(HeldTranscript, APieceHoldsAtMostSixtyFourKibAndAPrint) {
  // Start menu answers refused again and again: nothing is waited for and no file touched, so
  // only the size ends a piece.
  std::string script;
  for (int i = 0; i < 2000; ++i) script += "x\r";
  const Flow refusals{"refusals", std::nullopt, script + "3\r", std::nullopt};
  const Outcome at_once = RunFlow(refusals, false);
  const Outcome held = RunFlow(refusals, true);
  ASSERT_EQ(held.out, at_once.out);
  ASSERT_GT(held.out.size(), 4 * bankedit::WindowWriter::HeldBytes);
  EXPECT_LE(held.writes.size(), held.out.size() / bankedit::WindowWriter::HeldBytes + 1);
  for (const std::size_t piece : held.writes) {
    EXPECT_LE(piece, bankedit::WindowWriter::HeldBytes + 256);
  }
}

}  // namespace
