// Random keys and typed-ahead groups into bankedit's line input: the line never passes 255
// characters, the position stays on it, nothing before the reported redraw start changes and the
// redraw reaches the old and new ends, a line that has ended changes no more, and the insert mode
// follows the key table.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bankedit/console/line_input.h"
#include "fuzz/fuzz_keys.h"

namespace {

using bankedit::InsertEffect;
using bankedit::LineInput;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "line input: %s\n", what);
  std::abort();
}

// The insert mode a key's row leaves behind.
bool InsertAfter(const terminal::Key& key, bool before) {
  const auto mods =
      static_cast<std::uint8_t>((key.shift ? bankedit::Shift : 0) | (key.alt ? bankedit::Alt : 0) |
                                (key.ctrl ? bankedit::Ctrl : 0));
  for (const bankedit::LineKey& row : bankedit::LineKeys) {
    if (row.kind == key.kind && row.first <= key.code && key.code <= row.last && row.mods == mods) {
      if (row.insert == InsertEffect::Off) return false;
      if (row.insert == InsertEffect::Switched) return !before;
      return before;
    }
  }
  return before;
}

class Run {
 public:
  void Step(FuzzedDataProvider& fdp) {
    const std::string before = line_.text();
    const std::size_t position_before = line_.position();
    const bool insert_before = line_.insert_mode();
    const bool editing = line_.outcome() == LineInput::Outcome::Editing;
    if (fdp.ConsumeIntegral<std::uint8_t>() < 16) {
      line_.TypeGroup(fdp.ConsumeRandomLengthString(16));
      if (line_.insert_mode() != insert_before) Fail("a typed group changed the insert mode");
    } else {
      const terminal::Key key = testkit::FuzzedKey(fdp);
      line_.Press(key);
      if (editing && line_.insert_mode() != InsertAfter(key, insert_before)) {
        Fail("the insert mode differs from the key table");
      }
    }
    Check(before, position_before, insert_before, editing);
    if (fdp.ConsumeBool()) TakeRedraw();
    bells_ += line_.TakeBells();
    if (bells_ < 0) Fail("a negative number of bells");
  }

  void TakeRedraw() {
    const std::string& now = line_.text();
    const auto redraw = line_.TakeRedraw();
    if (!redraw) {
      if (now != drawn_) Fail("the line changed without a redraw");
      return;
    }
    // Everything before `from` is as drawn, and the redraw covers both the drawn and the new line.
    if (redraw->from > drawn_.size() || redraw->from > now.size())
      Fail("redraw starts past an end");
    if (now.compare(0, redraw->from, drawn_, 0, redraw->from) != 0) {
      Fail("a character before the redraw start changed");
    }
    if (std::max(redraw->old_length, now.size()) < drawn_.size()) {
      Fail("the redraw stops short of the old end");
    }
    drawn_ = now;
  }

 private:
  void Check(const std::string& before, std::size_t position_before, bool insert_before,
             bool editing) {
    const std::string& now = line_.text();
    if (now.size() > LineInput::MaxLength) Fail("the line passed 255 characters");
    if (line_.position() > now.size()) Fail("the position is past the end of the line");
    if (!editing &&
        (now != before || line_.position() != position_before ||
         line_.insert_mode() != insert_before || line_.outcome() == LineInput::Outcome::Editing)) {
      Fail("a key changed a line that had ended");
    }
    if (line_.outcome() == LineInput::Outcome::Break && line_.position() != now.size()) {
      Fail("the break key left the position inside the line");
    }
  }

  LineInput line_;
  std::string drawn_;
  int bells_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  Run run;
  while (fdp.remaining_bytes() > 0) run.Step(fdp);
  run.TakeRedraw();
  return 0;
}
