// The least a program can do to show a screen: it writes the bytes of the file it is given to
// standard output and then waits to be ended. The reference for the time to the first screen and
// for peak memory (see first_screen.cpp). Like the programs, it first turns the terminal's output
// processing off, so that the bytes arrive as they are (a line feed stays a line feed).
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  termios modes{};
  if (::tcgetattr(STDOUT_FILENO, &modes) == 0) {
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ::tcsetattr(STDOUT_FILENO, TCSANOW, &modes);
  }
  char bytes[65536];
  ssize_t got = 0;
  while ((got = ::read(fd, bytes, sizeof bytes)) > 0) {
    for (ssize_t done = 0; done < got;) {
      const ssize_t n = ::write(STDOUT_FILENO, bytes + done, static_cast<std::size_t>(got - done));
      if (n <= 0) return 1;
      done += n;
    }
  }
  for (;;) ::pause();
}
