// An ncurses program echoing typed keys: the screen cleared, raw mode without echo, and each key
// read with getch, added where the cursor stands and shown with refresh; Ctrl-C (byte 3) ends it.
// The reference of typing_cpu's processor time per key: what a screen library costs for the
// same keys. Built only where ncurses is installed.
#include <curses.h>

int main() {
  initscr();
  raw();
  noecho();
  refresh();
  for (;;) {
    const int key = getch();
    if (key == ERR || key == 3) break;
    addch(static_cast<chtype>(key));
    refresh();
  }
  endwin();
  return 0;
}
