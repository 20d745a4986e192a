// bankedit with a standard output that fails: a full device, a pipe whose reader has gone
// before or while the program writes. The fatal report goes to standard error, the status is
// the error's number, and the dialogue stops at once: QUESTION.DAT is never made.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/headless_run.h"

namespace testkit {
namespace {

// Both ends of a pipe, closed on destruction.
class Pipe {
 public:
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    read_end_ = fds[0];
    write_end_ = fds[1];
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int read_end() const { return read_end_; }
  int write_end() const { return write_end_; }
  void CloseRead() { Close(read_end_); }
  void CloseWrite() { Close(write_end_); }

 private:
  static void Close(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int read_end_ = -1;
  int write_end_ = -1;
};

// Reads from `fd` until what was read ends with `tail`, or the timeout passes.
std::string ReadUntil(int fd, std::string_view tail, milliseconds timeout = DefaultTimeout) {
  std::string text;
  const auto deadline = Clock::now() + timeout;
  while (!text.ends_with(tail)) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    struct pollfd pfd = {fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

class BankeditStdoutTest : public BankeditTest {
 protected:
  PtyOptions Options(bool scripted_input) {
    PtyOptions options;
    options.stderr_to.path = (dir_ / "stderr.txt").string();
    if (scripted_input) {
      dir_.Write("input.txt", "2\ny\n");
      options.stdin_from.path = (dir_ / "input.txt").string();
    }
    return options;
  }
  std::string Stderr() const { return dir_.Read("stderr.txt"); }
};

TEST_F(BankeditStdoutTest, OutputThatCannotBeWrittenEndsWithTheReportOnStandardError) {
  enum class Output { FullDevice, PipeWithoutReader };
  struct Case {
    const char* name;
    Output output;
    bool scripted_input;  // "2", "y" from a file; else the terminal's keyboard (never typed on)
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"full device, keyboard", Output::FullDevice, false, 61, "Disk full"},
      {"full device, script", Output::FullDevice, true, 61, "Disk full"},
      {"pipe without reader, keyboard", Output::PipeWithoutReader, false, 25, "Device fault"},
      {"pipe without reader, script", Output::PipeWithoutReader, true, 25, "Device fault"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions options = Options(c.scripted_input);
    Pipe pipe;
    if (c.output == Output::FullDevice) {
      options.stdout_to.path = "/dev/full";
    } else {
      pipe.CloseRead();
      options.stdout_to.fd = pipe.write_end();
    }
    PtySession s(Spec(), options);
    pipe.CloseWrite();
    ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(c.status)) << s.ScreenDump();
    EXPECT_EQ(FatalReportInText(Stderr()), c.message);
    EXPECT_FALSE(std::filesystem::exists(QuestionFile()));
    EXPECT_EQ(s.RowTextTrimmed(1), "") << s.ScreenDump();  // no key wait, no report on screen
  }
}

TEST_F(BankeditStdoutTest, ReaderThatGoesAwayMidDialogueStopsItBeforeTheFileIsTouched) {
  Pipe pipe;
  PtyOptions options = Options(false);
  options.stdout_to.fd = pipe.write_end();
  PtySession s(Spec(), options);
  pipe.CloseWrite();
  // The start menu arrives whole, as far as its prompt; then the reader leaves (as `head` does).
  ASSERT_TRUE(ReadUntil(pipe.read_end(), StartPrompt).ends_with(StartPrompt));
  pipe.CloseRead();
  ASSERT_TRUE(WaitForRawMode(s));
  s.Send("2\r");  // echoed to standard output after Enter: the first write with no reader
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(25)) << s.ScreenDump();
  EXPECT_EQ(FatalReportInText(Stderr()), "Device fault");
  EXPECT_FALSE(std::filesystem::exists(QuestionFile()));
}

TEST_F(BankeditStdoutTest, HeadlessRunToAFullDevice) {
  ChildSpec child = Spec();
  child.argv = {"/bin/sh", "-c", "exec \"$0\" >/dev/full", BANKEDIT_PATH};
  HeadlessOptions options;
  options.input = "2\ny\n";
  const HeadlessResult r = HeadlessRun(child, options);
  ASSERT_EQ(r.status, ProcessStatus::Exited(61)) << r.err;
  EXPECT_EQ(FatalReportInText(r.err), "Disk full");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(std::filesystem::exists(QuestionFile()));
}

}  // namespace
}  // namespace testkit
