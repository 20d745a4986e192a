// Random keys, typed in random columns, into doorsetup's line editor: the echoes tell exactly how
// the line changed, a line never passes 126 characters, erasing never goes left of column 1, a
// recalled character is the one last stored at its place, the recall mark stands at the last
// line's length when a line begins, and an ended line reads back as its text and CR LF.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "doorsetup/line_editor.h"
#include "fuzz/fuzz_keys.h"

namespace {

using doorsetup::Echo;
using doorsetup::EditAction;
using doorsetup::LineEditor;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "line editor: %s\n", what);
  std::abort();
}

class Run {
 public:
  Run() { editor_.BeginLine(); }

  void Step(FuzzedDataProvider& fdp) {
    const terminal::Key key = testkit::FuzzedKey(fdp);
    const int column = fdp.ConsumeIntegralInRange<int>(1, 80);
    const EditAction action = doorsetup::ActionOf(key);
    std::string line(editor_.text());
    std::vector<Echo> echoes;
    const bool ended = editor_.Press(key, column, echoes);

    int erased = 0;
    bool line_end = false;
    for (const Echo& echo : echoes) {
      if (line_end) Fail("an echo after the line end");
      switch (echo.kind) {
        case Echo::Kind::Put:
          if (action == EditAction::Type && echo.code != key.code) Fail("typed the wrong code");
          if (action == EditAction::RecallOne || action == EditAction::RecallAll) {
            if (echo.code != stored_[line.size()]) Fail("recalled the wrong character");
          } else if (action != EditAction::Type) {
            Fail("a character put by a key that types none");
          }
          stored_[line.size()] = echo.code;
          line += static_cast<char>(echo.code);
          break;
        case Echo::Kind::Erase:
          if (line.empty()) Fail("erased from an empty line");
          line.pop_back();
          ++erased;
          break;
        case Echo::Kind::LineEnd:
          // The line end is stored after the line, where a later recall could reach it.
          stored_[line.size()] = '\r';
          stored_[line.size() + 1] = '\n';
          line_end = true;
          break;
      }
    }
    if (line.size() > doorsetup::MaxInputLength) Fail("the line passed 126 characters");
    if (line != editor_.text()) Fail("the echoes disagree with the line");
    if (erased > column - 1) Fail("erased past column 1");
    if (editor_.recall_mark() < line.size()) Fail("the recall mark is behind the line");
    if (action == EditAction::RecallAll && editor_.recall_mark() != line.size()) {
      Fail("recalling all stopped short of the mark");
    }
    if (ended != line_end || ended != (action == EditAction::Enter))
      Fail("Enter and the end differ");
    if (ended) Read(fdp, line);
  }

 private:
  // The readers take the whole line, or a part of it, before the next line begins.
  void Read(FuzzedDataProvider& fdp, const std::string& line) {
    const std::string want = line + "\r\n";
    if (editor_.unread() != want.size()) Fail("the unread part is not the line and its end");
    const std::size_t take = fdp.ConsumeIntegralInRange<std::size_t>(0, want.size());
    for (std::size_t i = 0; i < take; ++i) {
      if (editor_.Peek() != static_cast<std::uint8_t>(want[i])) Fail("read back a wrong character");
      editor_.Skip();
    }
    if (editor_.unread() != want.size() - take) Fail("skipping lost count");
    editor_.BeginLine();
    if (editor_.recall_mark() != line.size() || !editor_.text().empty() || editor_.unread() != 0) {
      Fail("a new line does not start empty with the mark at the last line's length");
    }
  }

  LineEditor editor_;
  std::array<std::uint8_t, doorsetup::LineBufferSize> stored_{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  Run run;
  while (fdp.remaining_bytes() > 0) run.Step(fdp);
  return 0;
}
