// korvo: the game in a window. The window host is not built yet.
#include <cstdio>

int main() {
  std::fputs("korvo: this build has no window host yet; run korvo-headless instead\n", stderr);
  return 1;
}
