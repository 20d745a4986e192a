#include "tests/support/headless_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace testkit {
namespace {

[[noreturn]] void Throw(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

void MakePipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) Throw("pipe2");
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
}

// Writes without letting a reader that went away raise SIGPIPE in the test process.
ssize_t WriteNoSigpipe(int fd, const char* data, size_t len) {
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  ssize_t n = write(fd, data, len);
  if (n < 0 && errno == EPIPE) {
    int saved = errno;
    const struct timespec zero = {0, 0};
    sigtimedwait(&pipe_set, nullptr, &zero);
    errno = saved;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return n;
}

int UnlinkedFileWith(const std::string& bytes) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zandoro-stdin-XXXXXX").string();
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) Throw("mkostemp");
  unlink(tmpl.c_str());
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      Throw("write stdin file");
    }
    done += static_cast<size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// What a pipe already holds; a write to a pipe is readable at once, so nothing is missed.
void DrainReady(const Fd& fd, std::string& sink) {
  if (fd.get() < 0) return;
  struct pollfd pfd = {fd.get(), POLLIN, 0};
  char buf[4096];
  while (poll(&pfd, 1, 0) > 0) {
    ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n <= 0) break;
    sink.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

HeadlessResult HeadlessRun(const ChildSpec& child, const HeadlessOptions& options) {
  const detail::ExecImage image(child, {});
  Fd in_read, in_write, out_read, out_write, err_read, err_write, report_read, report_write;
  if (options.stdin_mode == StdinMode::Pipe) MakePipe(in_read, in_write);
  if (options.stdin_mode == StdinMode::File) in_read.reset(UnlinkedFileWith(options.input));
  if (options.stdout_fd < 0) MakePipe(out_read, out_write);
  MakePipe(err_read, err_write);
  MakePipe(report_read, report_write);

  const pid_t pid = fork();
  if (pid < 0) Throw("fork");
  if (pid == 0) {
    setsid();  // a new session has no controlling terminal, and none is ever opened
    switch (options.stdin_mode) {
      case StdinMode::Pipe:
      case StdinMode::File:
        dup2(in_read.get(), 0);
        break;
      case StdinMode::DevNull: {
        int null_fd = open("/dev/null", O_RDONLY);
        if (null_fd != 0) {
          dup2(null_fd, 0);
          close(null_fd);
        }
        break;
      }
      case StdinMode::Closed:
        close(0);
        break;
    }
    dup2(options.stdout_fd < 0 ? out_write.get() : options.stdout_fd, 1);
    dup2(err_write.get(), 2);
    detail::ExecChild(child, image, report_write.get());
  }

  in_read.reset();
  out_write.reset();
  err_write.reset();
  report_write.reset();
  if (int err = detail::ReadExecReport(report_read.get()); err != 0) {
    detail::KillAndReap(pid);
    throw std::system_error(err, std::generic_category(), "cannot start " + child.argv.at(0));
  }
  Fd pidfd(detail::OpenPidFd(pid));

  HeadlessResult result;
  size_t written = 0;
  if (in_write.get() >= 0 && options.input.empty()) in_write.reset();
  if (in_write.get() >= 0) fcntl(in_write.get(), F_SETFL, O_NONBLOCK);
  bool ended = false;
  const auto deadline = Clock::now() + options.timeout;

  // Until the child has ended and both its streams are at EOF (a grandchild may hold them).
  while (!ended || out_read.get() >= 0 || err_read.get() >= 0) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      if (!ended) {
        detail::KillAndReap(pid);
        result.status = ProcessStatus::TimedOut();
      }
      DrainReady(out_read, result.out);
      DrainReady(err_read, result.err);
      break;
    }
    struct pollfd fds[4] = {{out_read.get(), POLLIN, 0},
                            {err_read.get(), POLLIN, 0},
                            {in_write.get(), POLLOUT, 0},
                            {ended ? -1 : pidfd.get(), POLLIN, 0}};
    int r = poll(fds, 4, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) Throw("poll");

    Fd* streams[2] = {&out_read, &err_read};
    std::string* sinks[2] = {&result.out, &result.err};
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = read(streams[i]->get(), buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        streams[i]->reset();
      }
    }
    if (fds[2].revents != 0) {
      ssize_t n = WriteNoSigpipe(in_write.get(), options.input.data() + written,
                                 options.input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // All written, or the child closed its end: either way the child sees EOF next.
      if (written == options.input.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        in_write.reset();
      }
    }
    if (fds[3].revents != 0) ended = detail::TryReap(pid, result.status, &result.peak_rss_kb);
  }
  return result;
}

}  // namespace testkit
