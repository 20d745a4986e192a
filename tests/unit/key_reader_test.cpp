#include "terminal/key_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "terminal/signals.h"

namespace terminal {
namespace {

const Key Enter = CharKey(13);
const Key Esc = CharKey(27);
const Key End{KeyKind::EndOfInput};

void WriteAll(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Waits (up to a generous limit) until `fd` has something to read; does not read it.
bool WaitReadable(int fd) {
  pollfd pfd{fd, POLLIN, 0};
  return poll(&pfd, 1, 10000) == 1;
}

std::vector<Key> KeysUntilEnd(KeyReader& reader) {
  std::vector<Key> keys;
  for (int i = 0; i < 100; ++i) {
    keys.push_back(reader.Next());
    if (keys.back() == End) break;
  }
  return keys;
}

std::vector<Key> Chars(const std::string& text) {
  std::vector<Key> keys;
  for (unsigned char c : text) keys.push_back(CharKey(c));
  return keys;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Pipe {
 public:
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read_ = fds[0];
    write_ = fds[1];
  }
  ~Pipe() {
    CloseWriter();
    close(read_);
  }
  void CloseWriter() {
    if (write_ >= 0) close(write_);
    write_ = -1;
  }
  int reader() const { return read_; }
  int writer() const { return write_; }

 private:
  int read_ = -1;
  int write_ = -1;
};

// A terminal in raw mode: bytes written to the master reach the slave as they are.
class Pty {
 public:
  Pty() {
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios modes{};
    tcgetattr(slave_, &modes);
    cfmakeraw(&modes);
    tcsetattr(slave_, TCSANOW, &modes);
  }
  ~Pty() {
    HangUp();
    close(slave_);
  }
  void HangUp() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  int master() const { return master_; }
  int slave() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// A redirected input holds key codes: each byte is the key with that code, and each line end
// (CR LF, LF or CR) is one Enter. Nothing of it is a terminal sequence or UTF-8.
TEST(KeyReaderLineInput, EachByteIsTheKeyWithThatCode) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
  } cases[] = {
      {"cr lf", "ab\r\ncd\r\n",
       Chars("ab") + std::vector{Enter} + Chars("cd") + std::vector{Enter}},
      {"lf", "ab\ncd\n", Chars("ab") + std::vector{Enter} + Chars("cd") + std::vector{Enter}},
      {"cr", "ab\rcd\r", Chars("ab") + std::vector{Enter} + Chars("cd") + std::vector{Enter}},
      {"mixed and empty lines", "\n\r\r\n\n\r", {Enter, Enter, Enter, Enter, Enter}},
      {"lf cr is two line ends", "a\n\rb", Chars("a") + std::vector{Enter, Enter} + Chars("b")},
      {"a byte after the last line end", "x\ny", Chars("x") + std::vector{Enter} + Chars("y")},
      {"esc then a letter is Esc and the letter, not Alt", "2\n\x1by\n",
       Chars("2") + std::vector{Enter, Esc} + Chars("y") + std::vector{Enter}},
      {"esc before a line end", "\x1b\n", {Esc, Enter}},
      {"esc after a line end's cr", "\r\x1b\n", {Enter, Esc, Enter}},
      {"an arrow's sequence is its bytes", "\x1b[A", {Esc, CharKey('['), CharKey('A')}},
      {"bytes 128-255 are CP437 codes, not UTF-8",
       "\xe9\xc3\xa9\xff",
       {CharKey(0xE9), CharKey(0xC3), CharKey(0xA9), CharKey(0xFF)}},
      {"127 is the glyph's code, not Backspace", "\x7f", {CharKey(127)}},
      {"8 is Ctrl-H, the other Ctrl codes are themselves",
       std::string("\x08\x01\x03\x09\x00", 5),
       {CharKey(8), CharKey(1), CharKey(3), CharKey(9), CharKey(0)}},
      {"lone esc at the end of input", "a\x1b", Chars("a") + std::vector{Esc}},
      {"empty input", "", {}},
  };
  for (const auto& c : cases) {
    Pipe pipe;
    WriteAll(pipe.writer(), c.bytes);
    pipe.CloseWriter();
    KeyReader reader(pipe.reader(), true);
    EXPECT_EQ(KeysUntilEnd(reader), c.keys + std::vector{End}) << c.name;
    // The end stays the end.
    EXPECT_EQ(reader.Next(), End) << c.name;
    EXPECT_EQ(reader.Poll(), End) << c.name;
  }
}

// An Esc in a redirected input is the Esc key at once: the reader waits for no timeout, on a
// clock that never moves.
TEST(KeyReaderLineInput, EscNeedsNoTimeout) {
  Pipe pipe;
  KeyReader reader(pipe.reader(), true, [] { return std::int64_t{1000}; });
  WriteAll(pipe.writer(), "\x1b");
  EXPECT_EQ(reader.Poll(), Esc);
  WriteAll(pipe.writer(), "y\x1b");
  EXPECT_EQ(reader.Poll(), CharKey('y'));
  EXPECT_EQ(reader.Next(), Esc);
  EXPECT_EQ(reader.Poll(), std::nullopt);  // nothing more yet, and the pipe is still open
}

TEST(KeyReaderLineInput, CrLfSplitAcrossWritesIsOneEnter) {
  Pipe pipe;
  KeyReader reader(pipe.reader(), true);
  WriteAll(pipe.writer(), "a\r");
  EXPECT_EQ(reader.Next(), CharKey('a'));
  EXPECT_EQ(reader.Next(), Enter);
  WriteAll(pipe.writer(), "\nb\n");
  pipe.CloseWriter();
  EXPECT_EQ(KeysUntilEnd(reader), (std::vector{CharKey('b'), Enter, End}));
}

// The lone-Esc timeout on a clock the test sets: each step sets the time, writes its bytes (if
// any), then asks the reader for a key with Poll or Next.
TEST(KeyReaderTerminal, EscTimeoutOnTheReadersClock) {
  enum Call { Poll, Next };
  struct Step {
    std::int64_t at;
    std::string write;
    Call call;
    std::optional<Key> want;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"a lone Esc is Esc once its time has passed, and takes nothing after it as Alt",
       {{1000, "\x1b", Poll, std::nullopt},
        {1000 + KeyDecoder::EscTimeoutMs, "", Next, Esc},
        {1051, "x", Next, CharKey('x')}}},
      {"a sequence split within the time",
       {{1000, "\x1b", Poll, std::nullopt}, {1020, "[A", Next, Key{KeyKind::Up}}}},
      {"bytes that waited while the owner was busy still finish the sequence",
       {{1000, "\x1b", Poll, std::nullopt}, {1100, "[B", Poll, Key{KeyKind::Down}}}},
      {"bytes that came after the reader saw the time run out are keys of their own",
       {{1000, "\x1b", Poll, std::nullopt},
        {1060, "", Poll, Esc},
        {1061, "[A", Poll, CharKey('[')},
        {1061, "", Poll, CharKey('A')}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    std::int64_t now = 0;
    KeyReader reader(pty.slave(), false, [&now] { return now; });
    for (const Step& step : c.steps) {
      now = step.at;
      if (!step.write.empty()) {
        WriteAll(pty.master(), step.write);
        ASSERT_TRUE(WaitReadable(pty.slave()));
      }
      EXPECT_EQ(step.call == Poll ? reader.Poll() : reader.Next(), step.want) << "at " << now;
    }
  }
}

// What a wait brings is taken as typed when the wait ends, not when it began: an Esc that comes
// after a long wait still has its time for the rest of its sequence.
TEST(KeyReaderTerminal, BytesAreTakenAsTypedWhenTheWaitEnds) {
  Pty pty;
  std::atomic<std::int64_t> now{0};
  KeyReader reader(pty.slave(), false, [&now] { return now.load(); });
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    now = 1000;
    WriteAll(pty.master(), "\x1b");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    now = 1010;
    WriteAll(pty.master(), "[A");
  });
  const Key key = reader.Next();
  typist.join();
  EXPECT_EQ(key, Key{KeyKind::Up});
}

// A character whose bytes come minutes apart on the reader's clock is typed whole: Poll gives
// nothing while it is started, and Next waits for its last byte in one wait that has no end
// (the reader never wakes up to look again, nor looks at the clock in a loop).
TEST(KeyReaderTerminal, AStartedCharacterWaitsForItsLastByteWithoutSpinning) {
  constexpr std::int64_t Minute = 60'000;
  constexpr int MaxLooks = 1000;  // far more clock readings than one wait needs
  const struct {
    const char* name;
    std::vector<std::string> parts;  // each written a minute after the one before
    Key key;
  } cases[] = {
      {"2-byte character", {"\xc3", "\xa9"}, CharKey(130)},
      {"3-byte character, a byte at a time", {"\xe2", "\x96", "\x91"}, CharKey(176)},
      {"4-byte character, a byte at a time",
       {"\xf0", "\x9f", "\x98", "\x80"},
       Key{KeyKind::Unmapped}},
      {"Alt with a 2-byte character", {"\x1b\xc3", "\xa9"}, Key{KeyKind::Alt, 130}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    std::int64_t now = 1000;
    int looks = 0;
    bool spun = false;
    KeyReader reader(pty.slave(), false, [&] {
      // A reader that loops without waiting is stopped here: the last byte ends its loop.
      if (++looks == MaxLooks) {
        spun = true;
        WriteAll(pty.master(), c.parts.back());
      }
      return now;
    });
    for (std::size_t i = 0; i + 1 < c.parts.size(); ++i) {
      WriteAll(pty.master(), c.parts[i]);
      ASSERT_TRUE(WaitReadable(pty.slave()));
      EXPECT_EQ(reader.Poll(), std::nullopt) << "part " << i + 1;
      now += Minute;
      EXPECT_EQ(reader.Poll(), std::nullopt) << "a minute after part " << i + 1;
    }
    int waits = 0;
    reader.set_before_wait([&] {
      if (++waits == 1) WriteAll(pty.master(), c.parts.back());
    });
    looks = 0;
    EXPECT_EQ(reader.Next(), c.key);
    EXPECT_FALSE(spun) << looks << " looks at the clock";
    EXPECT_EQ(waits, 1);
  }
}

TEST(KeyReaderTerminal, HangUpEndsTheInput) {
  Pty pty;
  KeyReader reader(pty.slave(), false);
  WriteAll(pty.master(), "q");
  EXPECT_EQ(reader.Next(), CharKey('q'));
  WriteAll(pty.master(), "\x1b");
  ASSERT_TRUE(WaitReadable(pty.slave()));
  EXPECT_EQ(reader.Poll(), std::nullopt);  // Esc pending
  pty.HangUp();
  EXPECT_EQ(reader.Next(), Esc);
  EXPECT_EQ(reader.Next(), End);
  EXPECT_EQ(reader.Next(), End);
}

TEST(KeyReaderTypedAhead, PollTakesWhatWasTypedWithoutWaiting) {
  Pipe pipe;
  KeyReader reader(pipe.reader(), false);
  EXPECT_EQ(reader.Poll(), std::nullopt);  // nothing typed: returns at once
  WriteAll(pipe.writer(), "ab\x1b[B");
  EXPECT_EQ(reader.Poll(), CharKey('a'));
  EXPECT_EQ(reader.Poll(), CharKey('b'));
  EXPECT_EQ(reader.Poll(), Key{KeyKind::Down});
  EXPECT_EQ(reader.Poll(), std::nullopt);
  pipe.CloseWriter();
  EXPECT_EQ(reader.Poll(), End);
}

// Throwing typed-ahead keys away drops what was read and decoded (a pending Esc too). A terminal
// drops its input queue; a redirected input is not read any further, so an endless one does
// not keep the reader reading.
TEST(KeyReaderTypedAhead, DiscardIsBoundedAndDropsWhatWasTyped) {
  {
    SCOPED_TRACE("terminal");
    Pty pty;
    KeyReader reader(pty.slave(), false);
    WriteAll(pty.master(), "abc");
    EXPECT_EQ(reader.Next(), CharKey('a'));  // "bc" is decoded and waiting
    WriteAll(pty.master(), "xyz\x1b");
    ASSERT_TRUE(WaitReadable(pty.slave()));
    reader.DiscardTypedAhead();
    WriteAll(pty.master(), "q");
    EXPECT_EQ(reader.Next(), CharKey('q'));  // neither the old keys nor Alt-q
  }
  {
    SCOPED_TRACE("pipe");
    Pipe pipe;
    KeyReader reader(pipe.reader(), true);
    WriteAll(pipe.writer(), "ab\x1b");
    EXPECT_EQ(reader.Next(), CharKey('a'));  // "b" and an Esc are waiting in the reader
    WriteAll(pipe.writer(), "yz\n");
    reader.DiscardTypedAhead();
    pipe.CloseWriter();
    EXPECT_EQ(KeysUntilEnd(reader), (std::vector{CharKey('y'), CharKey('z'), Enter, End}));
  }
  {
    SCOPED_TRACE("endless input");
    const int zeros = open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(zeros, 0);
    KeyReader reader(zeros, true);
    EXPECT_EQ(reader.Next(), CharKey(0));
    reader.DiscardTypedAhead();
    EXPECT_EQ(reader.Poll(), CharKey(0));
    close(zeros);
  }
}

// Sends `sig` to the waiting thread until `done`, so it lands while poll() blocks; writes a
// byte after a long time so a reader that slept through the signals fails instead of hanging.
class Signaller {
 public:
  Signaller(int sig, int wake_fd)
      : target_(pthread_self()), thread_([this, sig, wake_fd] {
          const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (!done_ && std::chrono::steady_clock::now() < give_up) {
            pthread_kill(target_, sig);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          if (!done_) {
            gave_up_ = true;
            (void)!write(wake_fd, "!", 1);
          }
        }) {}
  ~Signaller() {
    done_ = true;
    thread_.join();
  }
  void Done() { done_ = true; }
  // True when the reader had to be woken by the byte: the signals alone did not wake it.
  bool gave_up() const { return gave_up_; }

 private:
  pthread_t target_;
  std::atomic<bool> done_{false};
  std::atomic<bool> gave_up_{false};
  std::thread thread_;
};

class KeyReaderSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSignalHandlers();
    TakeBreakRequest();
    TakeResize();
  }
};

TEST_F(KeyReaderSignals, BreakRequestIsABreakKey) {
  Pipe pipe;
  KeyReader reader(pipe.reader(), false);
  raise(SIGINT);
  EXPECT_EQ(reader.Next(), Key{KeyKind::Break});
  raise(SIGINT);
  EXPECT_EQ(reader.Poll(), Key{KeyKind::Break});
  EXPECT_EQ(reader.Poll(), std::nullopt);
}

TEST_F(KeyReaderSignals, BreakWakesAWaitingReader) {
  Pipe pipe;
  KeyReader reader(pipe.reader(), false);
  Signaller signaller(SIGINT, pipe.writer());
  const Key key = reader.Next();
  signaller.Done();
  EXPECT_EQ(key, Key{KeyKind::Break});
  EXPECT_FALSE(signaller.gave_up());
}

// The race the wait must not lose: a signal that comes after the flags were looked at, right
// before the wait begins (raised from the hook called there), still ends that wait at once. A
// reader that slept through it is woken by a byte after ten seconds and fails.
TEST_F(KeyReaderSignals, ASignalJustBeforeTheWaitStillWakesIt) {
  for (const int sig : {SIGINT, SIGWINCH}) {
    SCOPED_TRACE(strsignal(sig));
    Pipe pipe;
    KeyReader reader(pipe.reader(), false);
    int resizes = 0;
    bool raised = false;
    reader.set_before_wait([&] {
      if (!raised) raise(sig);
      raised = true;
    });
    reader.set_on_resize([&] {
      ++resizes;
      WriteAll(pipe.writer(), "x");
    });
    std::atomic<bool> done{false};
    std::atomic<bool> rescued{false};
    std::thread rescue([&] {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!done && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (!done) {
        rescued = true;
        WriteAll(pipe.writer(), "!");
      }
    });
    const Key key = reader.Next();
    done = true;
    rescue.join();
    EXPECT_FALSE(rescued);
    EXPECT_EQ(key, sig == SIGINT ? Key{KeyKind::Break} : CharKey('x'));
    EXPECT_EQ(resizes, sig == SIGWINCH ? 1 : 0);
  }
}

TEST_F(KeyReaderSignals, ResizeCallsTheOwnerAndWaitingGoesOn) {
  Pipe pipe;
  KeyReader reader(pipe.reader(), false);
  int resizes = 0;
  int waits = 0;
  reader.set_before_wait([&] { ++waits; });
  reader.set_on_resize([&] {
    if (++resizes == 1) WriteAll(pipe.writer(), "x");
  });
  Signaller signaller(SIGWINCH, pipe.writer());
  const Key key = reader.Next();
  signaller.Done();
  EXPECT_EQ(key, CharKey('x'));
  EXPECT_GE(resizes, 1);
  EXPECT_GE(waits, 1);
  EXPECT_FALSE(signaller.gave_up());
}

}  // namespace
}  // namespace terminal
