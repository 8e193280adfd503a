#include "launcher/Launcher.h"
#include "launcher/WindowLoader.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  // Checks run without loading Qt at all; everything else opens the window.
  return volmira::launcherMain(arguments, [&] { return volmira::startWindowApplication(argc, argv); });
}
