// doorsetup's number reader, twice over. First on plain typed lines, against a reference reading
// of its own (blanks and line ends passed over, a run of at most 14 characters, sign, "$", digits
// converted by the standard library): the same value, the same result and the same characters
// left. Then on the setup console with scripted keys, numbers and lines read in turn with prompts
// between them until the keys run out: the result is 0 or 106 (with a value of 0), and the
// cursor stays on the 80x25 screen.
#include <fuzzer/FuzzedDataProvider.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doorsetup/read_integer.h"
#include "doorsetup/setup_console.h"
#include "fuzz/fuzz_keys.h"
#include "tests/support/scripted_host.h"

namespace {

using doorsetup::IoResult;
using doorsetup::NotANumber;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "read integer: %s\n", what);
  std::abort();
}

struct OutOfLines {};

// Typed lines as the line editor leaves them: characters from 32 up, then CR LF.
class Lines final : public doorsetup::TypedChars {
 public:
  explicit Lines(std::string text) : text_(std::move(text)) {}
  std::uint8_t Peek() override {
    if (pos_ >= text_.size()) throw OutOfLines{};
    return static_cast<std::uint8_t>(text_[pos_]);
  }
  void Skip() override { ++pos_; }
  std::size_t pos() const { return pos_; }

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

// The number a run stands for, worked out independently of the reader.
std::optional<std::int16_t> Reference(std::string_view run) {
  bool negative = false;
  if (!run.empty() && (run[0] == '+' || run[0] == '-')) {
    negative = run[0] == '-';
    run.remove_prefix(1);
  }
  const bool hex = !run.empty() && run[0] == '$';
  if (hex) run.remove_prefix(1);
  // std::from_chars takes no sign and no "0x" for an unsigned value: only digits pass.
  std::uint64_t value = 0;
  const auto [end, error] =
      std::from_chars(run.data(), run.data() + run.size(), value, hex ? 16 : 10);
  if (run.empty() || error != std::errc{} || end != run.data() + run.size()) return std::nullopt;
  if (value > (hex ? 0xFFFFFFFFull : 0x7FFFFFFFull)) return std::nullopt;
  std::int64_t signed_value = negative ? -static_cast<std::int64_t>(value) : value;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(signed_value & 0xFFFF));
}

struct Reading {
  IoResult result;
  std::int16_t value;
  std::size_t next;  // where the next read starts
};

std::optional<Reading> ReferenceRead(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size() && static_cast<std::uint8_t>(text[pos]) <= 32) ++pos;
  if (pos == text.size()) return std::nullopt;
  const std::size_t start = pos;
  while (pos < text.size() &&
         pos - start<doorsetup::MaxNumberLength&& static_cast<std::uint8_t>(text[pos])> 32) {
    ++pos;
  }
  const std::string run = text.substr(start, pos - start);
  const std::size_t lf = text.find('\n', pos);
  if (lf == std::string::npos) return std::nullopt;
  const auto number = Reference(run);
  return Reading{number ? IoResult{0} : NotANumber, number.value_or(0), lf + 1};
}

void CheckReader(FuzzedDataProvider& fdp) {
  std::string text;
  const int lines = fdp.ConsumeIntegralInRange<int>(1, 4);
  for (int i = 0; i < lines; ++i) {
    for (const char c : fdp.ConsumeRandomLengthString(doorsetup::MaxInputLength)) {
      if (static_cast<std::uint8_t>(c) >= 32) text += c;
    }
    text += "\r\n";
  }
  const std::optional<Reading> want = ReferenceRead(text);
  Lines chars(text);
  std::int16_t value = 99;
  IoResult result;
  try {
    result = doorsetup::ReadIntegerFrom(chars, value);
  } catch (const OutOfLines&) {
    if (want) Fail("the reader ran out of lines that hold a number");
    return;
  }
  if (!want) Fail("the reader found a number the lines do not end");
  if (result != want->result || value != want->value) Fail("a value differs from the reference");
  if (chars.pos() != want->next) Fail("the rest of the line was not skipped");
}

void CheckConsole(FuzzedDataProvider& fdp) {
  // Which reads the dialogue makes, in turn: a bit each, a number for a 1.
  const auto reads = fdp.ConsumeIntegral<std::uint32_t>();
  testkit::ScriptedHost host;
  for (int keys = 0; fdp.remaining_bytes() > 0 && keys < 2000; ++keys) {
    if (fdp.ConsumeIntegral<std::uint8_t>() < 8) host.keys().Wait();
    host.keys().Push(testkit::FuzzedKey(fdp));
  }
  doorsetup::SetupConsole console(host);
  const terminal::Cursor& cursor = host.screen().cursor;
  try {
    for (int turn = 0;; ++turn) {
      console.PrintText("Number? ");
      if (reads >> (turn % 32) & 1) {
        std::int16_t value = 99;
        const IoResult result = console.ReadInteger(value);
        if (result != 0 && result != NotANumber) Fail("a result other than 0 or 106");
        if (result == NotANumber && value != 0) Fail("not a number, yet a value");
      } else {
        std::string line;
        console.ReadLine(line);
        if (line.size() > doorsetup::MaxInputLength) Fail("a line passed 126 characters");
      }
      if (cursor.row < 0 || cursor.row >= terminal::Rows || cursor.col < 0 ||
          cursor.col >= terminal::Cols) {
        Fail("the cursor left the screen");
      }
    }
  } catch (const doorsetup::BreakRaised&) {
    // The keys ran out, or the break key was typed: the run ends as the program's would.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  CheckReader(fdp);
  CheckConsole(fdp);
  return 0;
}
