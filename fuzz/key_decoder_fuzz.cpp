// Random bytes arriving at random times: the decoder must never crash, every Char or Alt key must
// carry a code that the input itself typed (a Backspace needs a DEL byte), nothing may stay
// pending after the end, and bytes may wait without a deadline only when they end in a started
// UTF-8 character. Only an Esc makes time matter: input without one gives the same keys however
// its bytes are timed and split.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "common/utf8.h"
#include "terminal/key_decoder.h"

namespace {

[[noreturn]] void Fail(const char* what, int code) {
  std::fprintf(stderr, "key decoder: %s (code %d)\n", what, code);
  std::abort();
}

// Every code the input could have typed: each byte as itself (ASCII and the Ctrl keys), and the
// CP437 code of every character a UTF-8 sequence starting anywhere in the input spells.
std::set<int> TypedCodes(const std::string& in) {
  std::set<int> codes;
  for (size_t i = 0; i < in.size(); ++i) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      codes.insert(b);
      continue;
    }
    const int len = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 0;
    if (len == 0 || i + len > in.size()) continue;
    char32_t ch = b & (0x7f >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const auto cont = static_cast<unsigned char>(in[i + k]);
      ok = ok && (cont & 0xc0) == 0x80;
      ch = (ch << 6) | (cont & 0x3f);
    }
    if (!ok) continue;
    if (const auto code = common::UnicodeToCp437(ch)) codes.insert(*code);
  }
  return codes;
}

void Check(const std::vector<terminal::Key>& keys, const std::set<int>& typed) {
  for (const terminal::Key& key : keys) {
    if (key.kind == terminal::KeyKind::Backspace && !typed.contains(127)) {
      Fail("a Backspace key without a DEL byte", 127);
    }
    if (key.kind == terminal::KeyKind::Break || key.kind == terminal::KeyKind::EndOfInput) {
      Fail("a key that only the reader may make", static_cast<int>(key.kind));
    }
    if ((key.kind == terminal::KeyKind::Char || key.kind == terminal::KeyKind::Alt) &&
        !typed.contains(key.code)) {
      Fail("a character that was never typed", key.code);
    }
    if (key.kind == terminal::KeyKind::Function && (key.code < 1 || key.code > 12)) {
      Fail("function key out of range", key.code);
    }
  }
}

// The bytes fed so far end in the first bytes of a UTF-8 character, not yet all of them.
bool EndsInStartedCharacter(const std::string& fed) {
  for (size_t back = 1; back <= 3 && back <= fed.size(); ++back) {
    const auto b = static_cast<unsigned char>(fed[fed.size() - back]);
    if ((b & 0xc0) == 0x80) continue;  // a continuation byte: its lead is further back
    common::Utf8Decoder decoder;
    for (size_t i = fed.size() - back; i < fed.size(); ++i) {
      if (decoder.Feed(static_cast<std::uint8_t>(fed[i])).status !=
          common::Utf8Decoder::Status::Incomplete) {
        return false;
      }
    }
    return true;
  }
  return false;
}

// The keys of `chunks` fed all at the same time, then the end of the input.
std::vector<terminal::Key> Untimed(const std::vector<std::string>& chunks) {
  terminal::KeyDecoder decoder;
  std::vector<terminal::Key> keys;
  for (const std::string& chunk : chunks) {
    for (const terminal::Key& key : decoder.Feed(chunk, 0)) keys.push_back(key);
  }
  for (const terminal::Key& key : decoder.Flush()) keys.push_back(key);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  terminal::KeyDecoder decoder;
  std::int64_t now = fdp.ConsumeIntegralInRange<std::int64_t>(0, 1'000'000);
  std::string all;
  std::vector<std::string> chunks;
  std::vector<std::int64_t> gaps;
  std::vector<bool> ticks;
  while (fdp.remaining_bytes() > 0) {
    gaps.push_back(fdp.ConsumeIntegralInRange<std::int64_t>(0, 120));
    ticks.push_back(fdp.ConsumeBool());
    chunks.push_back(fdp.ConsumeRandomLengthString(24));
    all += chunks.back();
  }
  const std::set<int> typed = TypedCodes(all);
  std::string fed;
  std::vector<terminal::Key> keys;
  auto take = [&](const std::vector<terminal::Key>& more) {
    Check(more, typed);
    keys.insert(keys.end(), more.begin(), more.end());
  };
  for (size_t i = 0; i < chunks.size(); ++i) {
    now += gaps[i];
    if (ticks[i]) {
      const auto deadline = decoder.Deadline();
      if (deadline && !decoder.Pending()) Fail("a deadline with nothing pending", 0);
      take(decoder.Tick(now));
    }
    take(decoder.Feed(chunks[i], now));
    fed += chunks[i];
    if (decoder.Pending() && !decoder.Deadline() && !EndsInStartedCharacter(fed)) {
      Fail("pending bytes without a deadline that are no started character", 0);
    }
  }
  take(decoder.Flush());
  if (decoder.Pending()) Fail("bytes still pending after Flush", 0);
  if (all.find('\x1b') == std::string::npos && keys != Untimed(chunks)) {
    Fail("keys of input without an Esc depend on its timing", static_cast<int>(keys.size()));
  }
  return 0;
}
