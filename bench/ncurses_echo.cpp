// An ncurses program echoing typed keys as bankedit's start menu does: in bright white on black
// from where the menu's prompt leaves the cursor (row 11, column 28), raw mode without echo, each
// key read with getch, added where the cursor stands and shown with refresh; Ctrl-U clears what
// was typed (the cursor back where typing began, the rest of the screen cleared, as bankedit
// clears its answer); Ctrl-C (byte 3) ends it. The reference of typing_cpu's processor time per
// key: what a screen library costs for the same keys. Built only where ncurses is installed.
#include <curses.h>

int main() {
  constexpr int Row = 10, Col = 27;  // 0-based
  initscr();
  raw();
  noecho();
  start_color();
  // The colours of the screen itself, so that ncurses need not put others back after each key.
  assume_default_colors(COLORS >= 16 ? 15 : COLOR_WHITE, COLOR_BLACK);
  move(Row, Col);
  refresh();
  for (;;) {
    const int key = getch();
    if (key == ERR || key == 3) break;
    if (key == 21) {
      move(Row, Col);
      clrtobot();
    } else {
      addch(static_cast<chtype>(key));
    }
    refresh();
  }
  endwin();
  return 0;
}
