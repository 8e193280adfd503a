#include <cstdio>

#include "launcher/Launcher.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  return volmira::launcherMain(arguments, [] {
    std::puts("Volmira: the window application is not part of this build yet; try --check <path>.");
    return 0;
  });
}
