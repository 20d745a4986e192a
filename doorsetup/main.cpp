// The setup program arrives with its own dialogue; until then it says so and touches nothing.
#include <cstdio>

int main() {
  std::fputs("doorsetup: not built yet\n", stderr);
  return 1;
}
