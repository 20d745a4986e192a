// The least a program can do for a typed key: the terminal in raw mode, each byte read written
// straight back, one read and one write a key; Ctrl-C (byte 3) ends it and gives the modes back.
// The floor of typing_cpu's processor time per key.
#include <termios.h>
#include <unistd.h>

int main() {
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return 1;
  termios raw = saved;
  ::cfmakeraw(&raw);
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return 1;
  char byte = 0;
  while (::read(STDIN_FILENO, &byte, 1) == 1 && byte != 3) {
    if (::write(STDOUT_FILENO, &byte, 1) != 1) break;
  }
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  return 0;
}
