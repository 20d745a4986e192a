// Keys made from fuzzer bytes: mostly plain characters (every code, the Ctrl keys included),
// otherwise any kind of key with any code and any modifiers held.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "terminal/key.h"

namespace testkit {

inline terminal::Key FuzzedKey(FuzzedDataProvider& fdp) {
  const auto pick = fdp.ConsumeIntegral<std::uint8_t>();
  if (pick < 192) return terminal::CharKey(fdp.ConsumeIntegral<std::uint8_t>());
  terminal::Key key;
  key.kind = static_cast<terminal::KeyKind>(
      fdp.ConsumeIntegralInRange<int>(0, static_cast<int>(terminal::KeyKind::EndOfInput)));
  key.code = fdp.ConsumeIntegral<std::uint8_t>();
  const auto mods = fdp.ConsumeIntegral<std::uint8_t>();
  // Modifiers are rare on real keys: only some bytes carry them.
  if (mods >= 0xf8) {
    key.shift = mods & 1;
    key.alt = mods & 2;
    key.ctrl = mods & 4;
  }
  return key;
}

}  // namespace testkit
