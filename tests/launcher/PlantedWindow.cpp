// A window library that announces itself: the loader must never pick it up
// from the current folder.
#include <cstdio>

extern "C" __attribute__((visibility("default"))) int volmiraRunWindow(int*, char**) {
  std::printf("planted library ran\n");
  return 0;
}
