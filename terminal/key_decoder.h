// Bytes from the terminal (and the time they arrived) -> keys. Pure: time is passed in, so the
// lone-Esc rule is tested without sleeping. A started UTF-8 character waits for the rest of its
// bytes however long they take: the timeout is for escape sequences only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key.h"

namespace terminal {

class KeyDecoder {
 public:
  // An Esc with nothing after it within this time is the Esc key.
  static constexpr std::int64_t EscTimeoutMs = 50;

  // Feeds bytes that arrived at `now_ms`; returns the keys completed by them (and by the
  // timeout of anything pending before them).
  std::vector<Key> Feed(std::string_view bytes, std::int64_t now_ms);
  // Lets time pass: returns what the timeout completes (a lone Esc, a broken sequence; never a
  // started character).
  std::vector<Key> Tick(std::int64_t now_ms);
  // Ends the input (redirected input used up): whatever is pending is completed now.
  std::vector<Key> Flush();
  // When Tick must be called next, if anything pending has a timeout: nothing while all that
  // is pending is a started character (or Alt with one), which only more bytes (or Flush) end.
  std::optional<std::int64_t> Deadline() const;
  bool Pending() const { return !pending_.empty() || skipping_ != Skipping::None; }

 private:
  // The part of an over-long sequence being skipped: only this much of it is remembered.
  enum class Skipping { None, CsiParams, CsiIntermediates, Ss3Params, String };

  // Decodes the pending bytes into `out`, keeping an incomplete tail; `at_end` completes it.
  // `continuing`: the tail was already pending before, so its time is kept.
  void Decode(std::vector<Key>& out, bool at_end, bool continuing, std::int64_t now_ms);
  // Turns the over-long sequence pending into a skip to its end.
  void StartSkipping();
  // All that is pending is the start of a UTF-8 character, alone or after an Esc.
  bool AwaitsCharacter() const;
  // Drops the bytes of `s` that belong to the sequence being skipped and returns how many;
  // `skipping_` is None once its end is found (or `at_end`). A string's ESC at the very end of
  // `s` is left pending: the byte after it tells whether it terminates the string.
  std::size_t Skip(std::string_view s, bool at_end);

  std::string pending_;
  std::int64_t pending_since_ms_ = 0;
  Skipping skipping_ = Skipping::None;
  bool skip_plain_number_ = false;  // a CSI's parameters so far are digits only ("$" ends it)
};

}  // namespace terminal
