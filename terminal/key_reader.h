// Keys from a file descriptor: the controlling terminal in raw mode, or a redirected standard
// input. Bytes are read with poll() and read(). A terminal's bytes are decoded by a KeyDecoder
// on a millisecond clock (the monotonic one unless a test gives its own), the lone-Esc timeout
// kept while waiting (a started UTF-8 character has none: the wait for its next byte has no
// end); a redirected input's bytes are key codes, one key each.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "terminal/key.h"
#include "terminal/key_decoder.h"

namespace terminal {

class KeyReader {
 public:
  // Milliseconds on a clock that never goes back.
  using Clock = std::function<std::int64_t()>;
  static std::int64_t MonotonicMs();

  // `fd` is not owned. `line_input`: the bytes are a redirected standard input, which holds key
  // codes: each byte is Char with that code (27 is always Esc, 127 the glyph, 128-255 CP437
  // codes), except that CR LF, LF alone and CR alone each end one line and are delivered as one
  // Char 13. The clock is then never looked at for keys.
  KeyReader(int fd, bool line_input, Clock clock = MonotonicMs);

  // Called when a resize (SIGWINCH) is seen by Next or Poll.
  void set_on_resize(std::function<void()> on_resize) { on_resize_ = std::move(on_resize); }
  // Called right before each wait that may block (the owner brings the screen up to date).
  void set_before_wait(std::function<void()> before_wait) { before_wait_ = std::move(before_wait); }

  // Blocks until a key. A SIGINT from outside is Key{Break}; a resize calls on_resize and
  // waiting goes on. End of file (and on a terminal EIO, the hang-up) is Key{EndOfInput}, for
  // this call and every later one.
  Key Next();
  // The next key if one can be had without waiting: already decoded, readable now, a Break or
  // the end of input. A pending lone Esc is returned only once its time has run out.
  std::optional<Key> Poll();
  // Throws away the keys typed ahead, in bounded time and memory: what was read and decoded,
  // on a terminal what waits in its input queue, and a SIGINT not yet taken. A redirected input
  // is not read any further (it may never end).
  void DiscardTypedAhead();

 private:
  std::int64_t NowMs() const { return clock_(); }
  // Reads what is there once, taken as typed at `now_ms`; false when nothing was (or the input
  // has ended).
  bool ReadOnce(std::int64_t now_ms);
  void Accept(const char* bytes, std::size_t size, std::int64_t now_ms);
  // The bytes of a redirected input, one key each.
  void AcceptKeyCodes(const char* bytes, std::size_t size);
  void Push(const std::vector<Key>& keys);
  // Waits up to `timeout_ms` (-1: for ever) for bytes or an event signal (see terminal/signals.h);
  // true when the descriptor is readable.
  bool WaitReadable(int timeout_ms);
  // A Break, a key already decoded, or the end of input; nothing when a wait is needed.
  std::optional<Key> TakeReady();
  // Pending flags: Break (returned) and resize (handled here).
  std::optional<Key> TakeSignals();

  int fd_;
  bool line_input_;
  Clock clock_;
  KeyDecoder decoder_;  // a terminal's only: a redirected input leaves it empty
  std::deque<Key> keys_;
  bool ended_ = false;
  bool after_cr_ = false;  // the last byte was a CR: an LF right after it is part of that line end
  std::int64_t last_look_ms_ = 0;  // when the descriptor was last found drained
  std::function<void()> on_resize_;
  std::function<void()> before_wait_;
};

}  // namespace terminal
