#include "terminal/key_reader.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>

#include "terminal/signals.h"

namespace terminal {
KeyReader::KeyReader(int fd, bool line_input, Clock clock)
    : fd_(fd), line_input_(line_input), clock_(std::move(clock)), last_look_ms_(NowMs()) {}

std::int64_t KeyReader::MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

void KeyReader::Push(const std::vector<Key>& keys) {
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

std::optional<Key> KeyReader::TakeSignals() {
  while (TakeResize()) {
    if (on_resize_) on_resize_();
  }
  if (TakeBreakRequest()) return Key{KeyKind::Break};
  return std::nullopt;
}

bool KeyReader::WaitReadable(int timeout_ms) {
  // Without the pipe (-1) poll() passes over its entry.
  pollfd pfd[2] = {{fd_, POLLIN, 0}, {EventWakeDescriptor(), POLLIN, 0}};
  const int ready = poll(pfd, 2, timeout_ms);
  if (ready > 0 && pfd[1].revents != 0) {
    // An event's flag is set: the caller looks at the flags before it waits again.
    DrainEventWakes();
    return pfd[0].revents != 0;
  }
  if (ready > 0) return true;  // readable, hung up or invalid: read() tells which
  if (ready == 0) {
    last_look_ms_ = NowMs();
  } else if (errno != EINTR) {
    Push(decoder_.Flush());
    ended_ = true;
  }
  return false;
}

bool KeyReader::ReadOnce(std::int64_t now_ms) {
  char buffer[4096];
  const ssize_t got = read(fd_, buffer, sizeof buffer);
  if (got > 0) {
    Accept(buffer, static_cast<std::size_t>(got), now_ms);
    return true;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  // End of file, or an error such as EIO when the terminal hangs up: no more keys will come.
  Push(decoder_.Flush());
  ended_ = true;
  return false;
}

void KeyReader::Accept(const char* bytes, std::size_t size, std::int64_t now_ms) {
  if (line_input_) {
    AcceptKeyCodes(bytes, size);
    return;
  }
  // Bytes found after a pause in looking (the owner was busy) may have come before the Esc
  // timeout ran out: give them the benefit of the doubt, so a sequence split across reads
  // is not broken by the program's own delay.
  std::int64_t at = now_ms;
  const std::optional<std::int64_t> deadline = decoder_.Deadline();
  if (deadline && now_ms >= *deadline && last_look_ms_ < *deadline) at = *deadline - 1;
  last_look_ms_ = now_ms;
  Push(decoder_.Feed(std::string_view(bytes, size), at));
}

void KeyReader::AcceptKeyCodes(const char* bytes, std::size_t size) {
  // A script holds key codes, not what a terminal sends: no decoder, no UTF-8, no Esc timeout.
  for (std::size_t i = 0; i < size; ++i) {
    const auto code = static_cast<std::uint8_t>(bytes[i]);
    const bool line_end = code == '\r' || code == '\n';
    const bool rest_of_crlf = code == '\n' && after_cr_;
    after_cr_ = code == '\r';
    if (rest_of_crlf) continue;  // the LF of a CR LF: the line has already ended
    keys_.push_back(CharKey(line_end ? 13 : code));
  }
}

Key KeyReader::Next() {
  // A signal that comes after its flag was looked at but before poll() begins still wakes the
  // wait: its handler makes the event pipe readable, and the wait watches that too.
  for (;;) {
    if (std::optional<Key> ready = TakeReady()) return *ready;
    const std::int64_t now = NowMs();
    const std::optional<std::int64_t> deadline = decoder_.Deadline();
    if (deadline && now >= *deadline) {
      // Whatever has arrived meanwhile still belongs before the timeout.
      if (WaitReadable(0)) {
        ReadOnce(now);
      } else {
        Push(decoder_.Tick(now));
      }
      continue;
    }
    const int timeout =
        deadline ? static_cast<int>(std::min<std::int64_t>(*deadline - now, INT_MAX)) : -1;
    if (before_wait_) before_wait_();
    if (WaitReadable(timeout)) ReadOnce(NowMs());
  }
}

std::optional<Key> KeyReader::TakeReady() {
  if (std::optional<Key> signal = TakeSignals()) return signal;
  if (!keys_.empty()) {
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
  }
  if (ended_) return Key{KeyKind::EndOfInput};
  return std::nullopt;
}

std::optional<Key> KeyReader::Poll() {
  if (std::optional<Key> ready = TakeReady()) return ready;
  while (keys_.empty() && !ended_ && WaitReadable(0)) {
    if (!ReadOnce(NowMs())) break;
  }
  if (keys_.empty() && !ended_) Push(decoder_.Tick(NowMs()));
  return TakeReady();
}

void KeyReader::DiscardTypedAhead() {
  keys_.clear();
  // A SIGINT is the break key pressed: one that came before the discard was typed ahead too.
  (void)TakeBreakRequest();
  decoder_ = KeyDecoder{};
  // Reading until nothing is readable would never end on an endless input (a pipe from `yes`,
  // /dev/urandom); the terminal itself can drop its queue at once.
  if (isatty(fd_)) tcflush(fd_, TCIFLUSH);
}

}  // namespace terminal
